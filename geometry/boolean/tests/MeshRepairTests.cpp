#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "geometry/MeshSplit.h"
#include "geometry/MeshTopology.h"
#include "geometry/boolean/MeshRepair.h"
#include "geometry/boolean/tests/BooleanTestUtil.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using ::testing::ElementsAre;

std::vector<std::vector<VertexIndex>> facesOf(const Mesh& mesh) {
    std::vector<std::vector<VertexIndex>> out;
    for (Face f : mesh.faces()) out.emplace_back(f.begin(), f.end());
    return out;
}

// The box of MeshTestUtil with every face given its own four vertices (24 in all).
Mesh boxWithUnsharedVertices(float size) {
    Mesh shared = testing::box(size, size, size);
    std::vector<Vec3> positions;
    FaceList faces;
    for (Face f : shared.faces()) {
        std::vector<VertexIndex> corners;
        for (VertexIndex v : f) {
            corners.push_back(VertexIndex(positions.size()));
            positions.push_back(shared.positions()[size_t(v)]);
        }
        faces.push_back(Face(corners.data(), corners.size()));
    }
    return Mesh(positions, faces);
}

TEST(MeshRepair, WeldByDistanceClosesABoxWhoseFacesShareNoVertices) {
    Mesh loose = boxWithUnsharedVertices(20);
    ASSERT_FALSE(MeshTopology(loose).isClosed());
    Mesh welded = meshrepair::weldByDistance(loose, 1e-5);
    EXPECT_EQ(welded.vertexCount(), 8u);
    EXPECT_EQ(welded.faceCount(), 6u);
    EXPECT_TRUE(MeshTopology(welded).isClosed());
    EXPECT_DOUBLE_EQ(welded.signedVolume(), 8000.0);
}

TEST(MeshRepair, FaceCleanLeavesACleanMeshUntouched) {
    Mesh cube = testing::box();
    Mesh cleaned = meshrepair::faceClean(cube);
    EXPECT_EQ(cleaned.faceBufferIdentity(), cube.faceBufferIdentity());
    EXPECT_EQ(cleaned.positionBufferIdentity(), cube.positionBufferIdentity());
}

TEST(MeshRepair, FaceCleanDropsBrokenAndDegenerateFaces) {
    // 0 (0,0,0)  1 (10,0,0)  2 (5,1e-6,0): flatter than 1e-6 of its longest edge squared
    //                        3 (5,2e-5,0): just thick enough
    const std::vector<Vec3> p{{0, 0, 0}, {10, 0, 0}, {5, 1e-6f, 0}, {5, 2e-5f, 0}, {0, 10, 0}};
    Mesh mesh(p, {{0, 0, 1, 4},  // repeat removed
                  {0, 1, 9},     // out of range
                  {0, 1},        // too short
                  {0, 1, 3},     // thin but kept
                  {0, 4, 4, 0}}); // collapses
    EXPECT_THAT(facesOf(meshrepair::faceClean(mesh)), ElementsAre(ElementsAre(0, 1, 4), ElementsAre(0, 1, 3)));
    Mesh flat(p, {{0, 1, 2}, {0, 1, 4}});
    // dropping the flat face leaves no crack to mend (vertex 2 ends no open edge)
    EXPECT_THAT(facesOf(meshrepair::faceClean(flat)), ElementsAre(ElementsAre(0, 1, 4)));
}

TEST(MeshRepair, FaceCleanMendsTheCrackADroppedSliverLeaves) {
    //  3-----------2
    //  |           |        square A = [0, 1, 2, 3] above the x axis
    //  |     A     |        sliver [1, 0, 4] with 4 on the edge 0-1: dropped
    //  0-----4-----1        C = [4, 0, 5] and D = [1, 4, 5] below
    //   \  C | D  /
    //    \   |   /
    //        5
    const std::vector<Vec3> p{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 0, 0}, {1, -1, 0}};
    Mesh mesh(p, {{0, 1, 2, 3}, {1, 0, 4}, {4, 0, 5}, {1, 4, 5}});
    // 4 goes into A's edge 0-1; the fan starting at 4 has the largest smallest triangle
    EXPECT_THAT(facesOf(meshrepair::faceClean(mesh)),
                ElementsAre(ElementsAre(4, 1, 2, 3, 0), ElementsAre(4, 0, 5), ElementsAre(1, 4, 5)));
}

TEST(MeshRepair, TJunctionRepairClosesABoxWithASplitTop) {
    //  top (z = 10) split at x = 0 into two rectangles; the front and back faces keep one edge along
    //  the top, so the new vertices 8 = (0,-10,10) and 9 = (0,10,10) are T-junctions there
    Mesh base = testing::box();
    std::vector<Vec3> p = base.positions();
    p.push_back({0, -10, 10});
    p.push_back({0, 10, 10});
    Mesh mesh(p, {{0, 3, 2, 1}, {4, 8, 9, 7}, {8, 5, 6, 9}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
    ASSERT_FALSE(MeshTopology(mesh).isClosed());
    Mesh repaired = meshrepair::repairTJunctions(mesh, false);
    EXPECT_TRUE(MeshTopology(repaired).isClosed());
    EXPECT_TRUE(meshrepair::hasPairedEdges(repaired));
    EXPECT_DOUBLE_EQ(repaired.signedVolume(), 8000.0);
    Mesh triangles = meshrepair::repairTJunctions(mesh, true);
    EXPECT_EQ(testing::watertightProblem(triangles), "");
    EXPECT_EQ(triangles.faceCount(), 16u);  // five quads and two pentagons
    EXPECT_DOUBLE_EQ(triangles.signedVolume(), 8000.0);
}

TEST(MeshRepair, ClosedAndPairedEdgeTests) {
    Mesh cube = testing::box();
    Mesh reversedTop = cube.withFaces({{0, 3, 2, 1}, {7, 6, 5, 4}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
    Mesh openCube = cube.withFaces({{0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
    Mesh doubled = cube.withFaces({{0, 1, 2}, {0, 2, 1}});
    Mesh extraFace = cube.withFaces({{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {4, 5, 6, 7}});
    // two boxes sharing the edge 2-6: each directed edge of it occurs twice
    Mesh edgeToEdge = [&] {
        std::vector<Vec3> p = cube.positions();
        const VertexIndex s = 8;
        for (Vec3 v : cube.positions()) p.push_back(v + Vec3{20, 20, 0});
        // the second box's vertices 0 and 4 are the first box's 2 and 6
        auto m = [&](VertexIndex v) { return v == 0 ? 2 : v == 4 ? 6 : v + s; };
        FaceList faces = cube.faces();
        for (Face f : cube.faces()) {
            std::vector<VertexIndex> c;
            for (VertexIndex v : f) c.push_back(m(v));
            faces.push_back(Face(c.data(), c.size()));
        }
        return Mesh(p, faces);
    }();
    struct Case {
        const char* name;
        Mesh mesh;
        bool closed, paired;
    };
    const Case cases[] = {
        {"cube", cube, true, true},
        {"cube in triangles", triangulate(cube), true, true},
        {"one face reversed", reversedTop, true, false},
        {"open cube", openCube, false, false},
        {"empty", Mesh(), false, false},
        {"a triangle and its reverse", doubled, true, true},
        {"a face given twice", extraFace, false, false},
        {"boxes sharing an edge", edgeToEdge, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(meshrepair::isClosed(c.mesh), c.closed) << c.name;
        EXPECT_EQ(meshrepair::isClosed(c.mesh), MeshTopology(c.mesh).isClosed()) << c.name;
        EXPECT_EQ(meshrepair::hasPairedEdges(c.mesh), c.paired) << c.name;
    }
}

}  // namespace
}  // namespace glyptane
