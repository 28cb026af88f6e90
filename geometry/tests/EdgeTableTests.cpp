#include <gtest/gtest.h>

#include "geometry/EdgeTable.h"
#include "geometry/MeshTopology.h"
#include "geometry/Primitives.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

// Both edge finders agree with MeshTopology: the same edges in the same first-seen order, each corner
// naming the edge to its next corner, and use counts equal to the lengths of edgeFaces.
void expectSameEdgesAsTopology(const Mesh& mesh, const char* name) {
    const MeshTopology topology(mesh);
    const CornerEdges found = findCornerEdges(mesh.faces(), mesh.vertexCount());
    ASSERT_EQ(found.edges, topology.edges) << name;
    ASSERT_EQ(found.uses.size(), topology.edges.size()) << name;
    for (size_t e = 0; e < topology.edges.size(); ++e)
        EXPECT_EQ(found.uses[e], topology.facesOf(topology.edges[e]).size()) << name << " edge " << e;

    EdgeTable table;
    size_t corner = 0;
    for (Face face : mesh.faces()) {
        for (size_t k = 0; k < face.size(); ++k, ++corner) {
            const EdgeKey key(face[k], face[(k + 1) % face.size()]);
            EXPECT_EQ(found.edges[found.cornerEdge[corner]], key) << name << " corner " << corner;
            bool isNew = false;
            EXPECT_EQ(table.insert(key, isNew), found.cornerEdge[corner]) << name << " corner " << corner;
        }
    }
    EXPECT_EQ(table.keys(), topology.edges) << name;
    EXPECT_EQ(table.find(EdgeKey(-5, -4)), EdgeTable::kNone);
}

TEST(EdgeTable, FindsTheTopologysEdgesInItsOrder) {
    expectSameEdgesAsTopology(testing::box(), "cube");
    expectSameEdgesAsTopology(buildPrimitive({PrimitiveKind::sphere, {20, 20, 20}, 12, 6}), "sphere");
    // a cone of 200 segments: its apex is the larger end of 200 edges; a fan of triangles around vertex 0
    // puts 400 corners in one bucket (the sorted path)
    expectSameEdgesAsTopology(buildPrimitive({PrimitiveKind::cone, {20, 20, 20}, 200, 1}), "cone");
    FaceList fan;
    std::vector<Vec3> points(202);
    for (VertexIndex i = 1; i <= 200; ++i) fan.push_back({0, i, i + 1});
    fan.push_back({0, 201, 1});
    fan.push_back({0, 5, 6});  // a repeated face: its edges are used three times
    expectSameEdgesAsTopology(Mesh(points, fan), "fan");
    // faces that repeat a vertex (a loop edge 3-3) and an open strip
    expectSameEdgesAsTopology(Mesh(std::vector<Vec3>(6), FaceList{{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 3, 4}}), "strip");
}

}  // namespace
}  // namespace glyptane
