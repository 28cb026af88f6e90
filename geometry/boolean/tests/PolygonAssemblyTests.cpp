#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "geometry/boolean/ArrangementBoolean.h"
#include "geometry/boolean/tests/BooleanTestUtil.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using namespace glyptane::testing;

// The faces of a mesh as polygons; `shift` moves the corners of face f (to model pieces whose shared
// corners were computed slightly differently).
PolygonList polygonsOf(const Mesh& mesh, const std::function<Vec3d(size_t face)>& shift = {}) {
    PolygonList list;
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        list.beginPolygon();
        for (VertexIndex v : mesh.face(f)) list.push(Vec3d(mesh.positions()[size_t(v)]) + (shift ? shift(f) : Vec3d{}));
    }
    return list;
}

struct Assembled {
    BooleanOutcome outcome;
    int level = -1;
};

Assembled assemble(const PolygonList& polygons) {
    ProgressRange progress(nullptr, 0, 1);
    Assembled a{Mesh(), -1};
    a.outcome = ArrangementBoolean::assembleAtLevels(polygons, false, progress, &a.level);
    return a;
}

double shortestEdge(const Mesh& mesh) {
    double shortest = std::numeric_limits<double>::infinity();
    for (Face f : mesh.faces())
        for (size_t k = 0; k < f.size(); ++k)
            shortest = std::min(shortest, length(Vec3d(mesh.positions()[size_t(f[k])]) -
                                                 Vec3d(mesh.positions()[size_t(f[(k + 1) % f.size()])])));
    return shortest;
}

// The box with its top split at x = 0 into two rectangles, so that the front and back faces carry
// T-junctions at (0, -10, 10) and (0, 10, 10).
Mesh boxWithSplitTop() {
    Mesh base = box();
    std::vector<Vec3> p = base.positions();
    p.push_back({0, -10, 10});
    p.push_back({0, 10, 10});
    return Mesh(p, {{0, 3, 2, 1}, {4, 8, 9, 7}, {8, 5, 6, 9}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
}

// An L-shaped prism 10 high: the L (area 300) is
//   (0,20)-(10,20)
//     |       |
//     |     (10,10)---(20,10)
//     |                  |
//   (0,0)-------------(20,0)
Mesh lPrism() {
    const float outline[6][2] = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
    std::vector<Vec3> p;
    for (auto& c : outline) p.push_back({c[0], c[1], 0});
    for (auto& c : outline) p.push_back({c[0], c[1], 10});
    FaceList faces;
    faces.push_back({5, 4, 3, 2, 1, 0});
    faces.push_back({6, 7, 8, 9, 10, 11});
    for (VertexIndex i = 0; i < 6; ++i) faces.push_back({i, VertexIndex((i + 1) % 6), VertexIndex((i + 1) % 6 + 6), VertexIndex(i + 6)});
    return Mesh(p, faces);
}

TEST(PolygonAssembly, ClosedPolygonSetsBecomeWatertightTriangleMeshesAtTheFirstTolerance) {
    // face f's corners moved by up to 5e-6 (less than the first tolerance) in its own direction
    auto jitter = [](size_t f) {
        return Vec3d{std::sin(double(f) * 1.7), std::cos(double(f) * 2.3), std::sin(double(f) * 0.9 + 1)} * 2.8e-6;
    };
    struct Case {
        const char* name;
        PolygonList polygons;
        size_t triangles;
        double volume, volumeTolerance;
    };
    const Case cases[] = {
        {"box of quads", polygonsOf(box()), 12, 8000, 1e-9},
        {"T-junctions on the front and back", polygonsOf(boxWithSplitTop()), 16, 8000, 1e-9},
        {"corners a few micrometres apart", polygonsOf(box(), jitter), 12, 8000, 0.01},
        {"L-shaped caps need ear clipping", polygonsOf(lPrism()), 20, 3000, 1e-9},
    };
    for (const auto& c : cases) {
        Assembled a = assemble(c.polygons);
        ASSERT_TRUE(std::holds_alternative<Mesh>(a.outcome)) << c.name;
        const Mesh& m = std::get<Mesh>(a.outcome);
        EXPECT_EQ(a.level, 0) << c.name;
        EXPECT_EQ(watertightProblem(m), "") << c.name;
        EXPECT_EQ(m.faceCount(), c.triangles) << c.name;
        EXPECT_NEAR(m.signedVolume(), c.volume, c.volumeTolerance) << c.name;
    }
}

TEST(PolygonAssembly, CoarserTolerancesAreTriedWhenTheFirstLeavesCracks) {
    // each face's corners moved 3e-5 along its own diagonal direction: copies of a corner are 3.5e-5
    // to 6e-5 apart, too far for 1e-5 and 3e-5, close enough for 1e-4
    const Vec3d diagonals[6] = {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, -1}};
    Assembled a = assemble(polygonsOf(box(), [&](size_t f) { return diagonals[f] / std::sqrt(3.0) * 3e-5; }));
    ASSERT_TRUE(std::holds_alternative<Mesh>(a.outcome));
    EXPECT_EQ(a.level, 1);
    EXPECT_EQ(watertightProblem(std::get<Mesh>(a.outcome)), "");
    EXPECT_NEAR(std::get<Mesh>(a.outcome).signedVolume(), 8000, 0.05);
}

TEST(PolygonAssembly, AnOpenResultIsTheFirstLevelsFallbackAndNothingIsAnEmptyResult) {
    // the box without its top: never closes, so the first level's mesh comes back
    Mesh openBox = box().withFaces({{0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
    Assembled open = assemble(polygonsOf(openBox));
    ASSERT_TRUE(std::holds_alternative<Mesh>(open.outcome));
    EXPECT_EQ(open.level, 0);
    EXPECT_EQ(std::get<Mesh>(open.outcome).faceCount(), 10u);
    EXPECT_NE(watertightProblem(std::get<Mesh>(open.outcome)), "");

    // nothing, and a sheet given from both sides (no volume)
    Mesh sheet({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {{0, 1, 2, 3}, {3, 2, 1, 0}});
    EXPECT_EQ(assemble(PolygonList{}).outcome, BooleanOutcome(MeshBooleanError::emptyResult()));
    EXPECT_EQ(assemble(polygonsOf(sheet)).outcome, BooleanOutcome(MeshBooleanError::emptyResult()));
}

TEST(PolygonAssembly, PolygonsWithNonFiniteCornersAreSkipped) {
    PolygonList polygons = polygonsOf(box());
    polygons.beginPolygon();
    polygons.push({0, 0, 0});
    polygons.push({std::nan(""), 1, 1});
    polygons.push({0, 1, 0});
    Assembled a = assemble(polygons);
    ASSERT_TRUE(std::holds_alternative<Mesh>(a.outcome));
    EXPECT_EQ(watertightProblem(std::get<Mesh>(a.outcome)), "");
    EXPECT_DOUBLE_EQ(std::get<Mesh>(a.outcome).signedVolume(), 8000.0);
}

TEST(PolygonAssembly, ShortEdgesAreCollapsed) {
    // the box's top-back edge carries an extra corner 5e-5 mm from corner 6, shared by the top and
    // back faces: a closed mesh with an edge shorter than 1e-4 mm
    Mesh base = box();
    std::vector<Vec3> p = base.positions();
    p.push_back({10 - 5e-5f, 10, 10});  // 8
    Mesh mesh(p, {{0, 3, 2, 1}, {4, 5, 6, 8, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 8, 6}, {3, 0, 4, 7}});
    Assembled a = assemble(polygonsOf(mesh));
    ASSERT_TRUE(std::holds_alternative<Mesh>(a.outcome));
    const Mesh& m = std::get<Mesh>(a.outcome);
    EXPECT_EQ(watertightProblem(m), "");
    EXPECT_GE(shortestEdge(m), 1e-4);
    EXPECT_NEAR(m.signedVolume(), 8000, 0.01);
}

}  // namespace
}  // namespace glyptane
