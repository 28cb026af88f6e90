#include <gtest/gtest.h>

#include <map>

#include "geometry/boolean/FaceLoops.h"
#include "geometry/boolean/SliverCleanup.h"
#include "geometry/boolean/tests/BooleanTestUtil.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using namespace glyptane::testing;

// The directed edges of loops given as vertex lists; the first loop is the triangle's boundary.
std::vector<LoopEdge> edgesOf(const std::vector<std::vector<int32_t>>& loops, bool firstIsBoundary = true) {
    std::vector<LoopEdge> edges;
    for (size_t l = 0; l < loops.size(); ++l)
        for (size_t i = 0; i < loops[l].size(); ++i)
            edges.push_back({loops[l][i], loops[l][(i + 1) % loops[l].size()], firstIsBoundary && l == 0});
    return edges;
}

// Signed area of the triangles seen from +z, and whether each directed edge inside the region is used
// once each way (only the loops' own edges once).
struct Coverage {
    double area = 0, unsignedArea = 0;
    bool paired = true;
};
Coverage coverage(const std::vector<std::array<int32_t, 3>>& triangles, const std::vector<Vec3d>& p,
                  const std::vector<LoopEdge>& loops) {
    Coverage c;
    std::map<std::pair<int32_t, int32_t>, int> directed;
    for (const auto& t : triangles) {
        const double a = cross(p[size_t(t[1])] - p[size_t(t[0])], p[size_t(t[2])] - p[size_t(t[0])]).z / 2;
        c.area += a;
        c.unsignedArea += std::abs(a);
        for (size_t k = 0; k < 3; ++k) ++directed[{t[k], t[(k + 1) % 3]}];
    }
    for (const LoopEdge& e : loops) --directed[{e.from, e.to}];
    for (const auto& [edge, count] : directed) {
        const auto reverse = directed.find({edge.second, edge.first});
        const int back = reverse == directed.end() ? 0 : reverse->second;
        if (count != 0 && count != back) c.paired = false;
        if (count < 0 || count > 1) c.paired = false;
    }
    return c;
}

TEST(FaceLoops, LoopsBecomeTrianglesCoveringTheRegionOnce) {
    // an L (area 300), a square with a square hole (400 - 36), two islands in one triangle, and a
    // strip of no width along two edges of a triangle (its loop runs out along the edges and back
    // over points at the same places), which must give triangles of no area rather than a fold
    std::vector<Vec3d> p = {{0, 0, 0},  {20, 0, 0},  {20, 10, 0}, {10, 10, 0}, {10, 20, 0}, {0, 20, 0},  // L
                            {30, 0, 0}, {50, 0, 0},  {50, 20, 0}, {30, 20, 0},                           // square
                            {37, 7, 0}, {37, 13, 0}, {43, 13, 0}, {43, 7, 0},  // hole, clockwise
                            {60, 0, 0}, {62, 0, 0},  {61, 2, 0},  {70, 0, 0},  {72, 0, 0},  {71, 2, 0},  // islands
                            {80, 0, 0}, {90, 0, 0},  {80, 10, 0}, {80, 10, 0}, {85, 5, 0},  {90, 0, 0},
                            {85, 0, 0}, {80, 0, 0}};  // strip
    struct Case {
        const char* name;
        std::vector<std::vector<int32_t>> loops;
        bool firstIsBoundary;
        double area;
    };
    const Case cases[] = {
        {"L", {{0, 1, 2, 3, 4, 5}}, true, 300},
        {"square with a hole", {{6, 7, 8, 9}, {10, 11, 12, 13}}, true, 400 - 36},
        {"two islands", {{14, 15, 16}, {17, 18, 19}}, false, 4},
        {"strip of no width", {{20, 21, 22, 23, 24, 25, 26, 27}}, true, 0},
    };
    for (const auto& c : cases) {
        const std::vector<LoopEdge> edges = edgesOf(c.loops, c.firstIsBoundary);
        std::vector<std::array<int32_t, 3>> triangles;
        FaceLoops faceLoops;
        ASSERT_TRUE(faceLoops.triangulate(edges, p, {0, 0, 1}, triangles)) << c.name;
        const Coverage cover = coverage(triangles, p, edges);
        EXPECT_NEAR(cover.area, c.area, 1e-9) << c.name;
        EXPECT_NEAR(cover.unsignedArea, c.area, 1e-9) << c.name << ": folded triangles";
        EXPECT_TRUE(cover.paired) << c.name;
        for (const auto& t : triangles) EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) << c.name;
    }
}

TEST(FaceLoops, EdgesThatDoNotCloseAreRefused) {
    const std::vector<Vec3d> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    struct Case {
        const char* name;
        std::vector<LoopEdge> edges;
    };
    const Case cases[] = {
        {"an open chain", {{0, 1, true}, {1, 2, true}}},
        {"two edges leaving one vertex", {{0, 1, true}, {1, 2, true}, {2, 0, true}, {0, 3, true}, {3, 0, true}}},
    };
    for (const auto& c : cases) {
        std::vector<std::array<int32_t, 3>> triangles;
        FaceLoops faceLoops;
        EXPECT_FALSE(faceLoops.triangulate(c.edges, p, {0, 0, 1}, triangles)) << c.name;
        EXPECT_TRUE(triangles.empty()) << c.name;
    }
}

double shortestEdge(const std::vector<Vec3d>& p, const std::vector<std::array<int32_t, 3>>& triangles) {
    double shortest = std::numeric_limits<double>::infinity();
    for (const auto& t : triangles)
        for (size_t k = 0; k < 3; ++k)
            shortest = std::min(shortest, length(p[size_t(t[k])] - p[size_t(t[(k + 1) % 3])]));
    return shortest;
}

TEST(SliverCleanup, ShortEdgesCollapseOntoPinnedCornersAndTheSurfaceStaysClosed) {
    // the box's top-back edge carries an extra corner 5e-5 mm from corner 6, shared by the top and back
    // faces: a closed mesh with an edge shorter than 1e-4 mm; the box's own corners are pinned
    Mesh base = box();
    std::vector<Vec3> fp = base.positions();
    fp.push_back({10 - 5e-5f, 10, 10});  // 8
    const Mesh mesh(fp, {{0, 3, 2, 1}, {4, 5, 6, 8, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 8, 6}, {3, 0, 4, 7}});
    std::vector<Vec3d> p;
    for (Vec3 v : mesh.positions()) p.push_back(Vec3d(v));
    std::vector<std::array<int32_t, 3>> triangles;
    for (const auto& t : mesh.fanTriangles()) triangles.push_back({t[0], t[1], t[2]});
    std::vector<uint8_t> pinned(p.size(), 1);
    pinned[8] = 0;
    removeSlivers(p, triangles, pinned, 1e-4, 2e-6, 1e-7);
    std::vector<std::array<VertexIndex, 3>> faces(triangles.begin(), triangles.end());
    std::vector<Vec3> out;
    for (const Vec3d& v : p) out.push_back(v.toFloat());
    const Mesh cleaned = Mesh::fromTriangles(out, faces);
    EXPECT_EQ(watertightProblem(cleaned), "");
    EXPECT_GE(shortestEdge(p, triangles), 1e-4);
    EXPECT_EQ(p[6], Vec3d(10, 10, 10)) << "the pinned corner keeps its place";
    EXPECT_NEAR(cleaned.signedVolume(), 8000, 1e-9);
}

}  // namespace
}  // namespace glyptane
