// MeshDecimator on small built meshes: what it must keep (borders, closedness, locked vertices), what it
// must never make (degenerate or turned triangles), and its stopping rules. The real scans are decimated
// in core/exchange/tests/ImportDecimationTests.cpp, where the OBJ reader is at hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "geometry/MeshDecimator.h"
#include "geometry/Primitives.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using Tri = std::array<VertexIndex, 3>;

TriangleMesh run(const TriangleMesh& in, int64_t target) {
    auto out = MeshDecimator::decimate(in.positions, in.triangles, target);
    EXPECT_TRUE(out.has_value());
    return out.value_or(TriangleMesh{});
}

TriangleMesh triangulated(const Mesh& mesh) { return mesh.triangleMesh(); }

double area(const TriangleMesh& m, const Tri& t) {
    Vec3d a(m.positions[t[0]]), b(m.positions[t[1]]), c(m.positions[t[2]]);
    return length(cross(b - a, c - a)) * 0.5;
}

Vec3d normalOf(const TriangleMesh& m, const Tri& t) {
    Vec3d a(m.positions[t[0]]), b(m.positions[t[1]]), c(m.positions[t[2]]);
    return normalizedOrZero(cross(b - a, c - a));
}

// Edges used by exactly one triangle, as position pairs (independent of numbering).
std::multiset<std::pair<std::array<float, 3>, std::array<float, 3>>> borderEdges(const TriangleMesh& m) {
    std::map<EdgeKey, int> uses;
    for (const Tri& t : m.triangles)
        for (int k = 0; k < 3; ++k) ++uses[EdgeKey(t[k], t[(k + 1) % 3])];
    std::multiset<std::pair<std::array<float, 3>, std::array<float, 3>>> out;
    for (auto [e, n] : uses) {
        if (n != 1) continue;
        std::array<float, 3> a{m.positions[e.a].x, m.positions[e.a].y, m.positions[e.a].z};
        std::array<float, 3> b{m.positions[e.b].x, m.positions[e.b].y, m.positions[e.b].z};
        out.insert(a < b ? std::pair(a, b) : std::pair(b, a));
    }
    return out;
}

::testing::AssertionResult noDegenerateTriangle(const TriangleMesh& m) {
    for (size_t i = 0; i < m.triangles.size(); ++i) {
        const Tri& t = m.triangles[i];
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2] || !(area(m, t) > 1e-9))
            return ::testing::AssertionFailure() << "triangle " << i << " is degenerate";
    }
    return ::testing::AssertionSuccess();
}

// An n x n grid of squares in the plane z = 0, 1 mm apart, split into triangles counter-clockwise.
TriangleMesh grid(int n) {
    TriangleMesh m;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) m.positions.push_back({float(x), float(y), 0});
    auto at = [&](int x, int y) { return VertexIndex(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            m.triangles.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
            m.triangles.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    return m;
}

// Sphere and torus: closed, so the result must stay closed, and every face must keep facing outward
// (its normal against the analytic normal of the surface nearest its centre).
TEST(MeshDecimator, ClosedSurfacesStayClosedWithoutFlipsOrSlivers) {
    struct Case {
        const char* name;
        PrimitiveSpec spec;
        int64_t target;
    };
    const Case cases[] = {
        {"sphere", {PrimitiveKind::sphere, {40, 40, 40}, 48, 24}, 200},
        {"torus", {PrimitiveKind::torus, {40, 40, 10}, 48, 16}, 300},
        {"sphere to nothing", {PrimitiveKind::sphere, {40, 40, 40}, 24, 12}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh source = buildPrimitive(c.spec);
        const TriangleMesh in = triangulated(source);
        const TriangleMesh out = run(in, c.target);
        EXPECT_LE(int64_t(out.triangles.size()), std::max<int64_t>(c.target + 2, 4));
        EXPECT_GE(out.triangles.size(), 4u);
        EXPECT_TRUE(noDegenerateTriangle(out));
        EXPECT_TRUE(testing::isClosedAndOriented(Mesh::fromTriangles(out.positions, out.triangles)));
        const BoundingBox box = source.bounds();
        const Vec3d centre(box.center());
        for (const Tri& t : out.triangles) {
            Vec3d mid = (Vec3d(out.positions[t[0]]) + Vec3d(out.positions[t[1]]) + Vec3d(out.positions[t[2]])) / 3.0;
            Vec3d outward = mid - centre;
            if (c.spec.kind == PrimitiveKind::torus) {  // away from the tube's centre circle
                Vec3d ring{outward.x, outward.y, 0};
                outward = outward - normalizedOrZero(ring) * (15.0);
            }
            EXPECT_GT(dot(normalOf(out, t), normalizedOrZero(outward)), 0.0);
        }
    }
}

TEST(MeshDecimator, AClosedTetrahedronComesBackUnchanged) {
    //      3        every edge's collapse would fold the tetrahedron onto one doubled triangle: both
    //     /|\       ends have exactly three triangles, which the link test refuses
    //    0-+-2
    //     \|/
    //      1
    TriangleMesh tetra{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}}};
    const TriangleMesh out = run(tetra, 0);
    // the same triangles in the same order, the vertices numbered by first use (0 2 1 3)
    EXPECT_EQ(out.positions, (std::vector<Vec3>{{0, 0, 0}, {0, 10, 0}, {10, 0, 0}, {0, 0, 10}}));
    EXPECT_EQ(out.triangles, (std::vector<Tri>{{0, 1, 2}, {0, 2, 3}, {2, 1, 3}, {0, 3, 1}}));
}

TEST(MeshDecimator, AFlatGridKeepsItsWholeBorderAndLosesOnlyInteriorVertices) {
    const TriangleMesh in = grid(12);
    const TriangleMesh out = run(in, 40);
    EXPECT_EQ(borderEdges(out), borderEdges(in));
    EXPECT_TRUE(noDegenerateTriangle(out));
    std::set<std::array<float, 3>> kept;
    for (Vec3 p : out.positions) kept.insert({p.x, p.y, p.z});
    for (float corner : {0.f, 12.f})
        for (float other : {0.f, 12.f}) EXPECT_TRUE(kept.count({corner, other, 0}));
    // 48 border vertices must all stay; the interior can vanish
    EXPECT_LT(out.positions.size(), in.positions.size());
    EXPECT_GE(out.positions.size(), 48u);
    for (const Tri& t : out.triangles) EXPECT_GT(normalOf(out, t).z, 0.99);
}

// Two closed cones whose tips touch: the shared tip has two separate fans, so following its corner map
// from one entry comes back after half its triangles. It is locked, so it stays where it is, still
// joining both cones.
TEST(MeshDecimator, ATipWhereTwoClosedConesMeetIsLocked) {
    const int segments = 32;
    TriangleMesh m;
    m.positions.push_back({0, 0, 0});  // the shared tip
    auto cone = [&](float height) {    // base ring at z = height, wound so that the cone is outward
        const auto base = VertexIndex(m.positions.size());
        for (int i = 0; i < segments; ++i) {
            const double a = 2 * M_PI * i / segments;
            m.positions.push_back({float(10 * std::cos(a)), float(10 * std::sin(a)), height});
        }
        const auto centre = VertexIndex(m.positions.size());
        m.positions.push_back({0, 0, height});
        for (int i = 0; i < segments; ++i) {
            const VertexIndex a = base + i, b = base + (i + 1) % segments;
            if (height > 0) {
                m.triangles.push_back({0, b, a});
                m.triangles.push_back({centre, a, b});
            } else {
                m.triangles.push_back({0, a, b});
                m.triangles.push_back({centre, b, a});
            }
        }
    };
    cone(20);
    cone(-20);
    const TriangleMesh out = run(m, 24);
    EXPECT_LT(out.triangles.size(), m.triangles.size());
    EXPECT_TRUE(noDegenerateTriangle(out));
    const auto tip = std::find(out.positions.begin(), out.positions.end(), Vec3{0, 0, 0});
    ASSERT_NE(tip, out.positions.end());
    const auto t = VertexIndex(tip - out.positions.begin());
    bool above = false, below = false;
    for (const Tri& tri : out.triangles)
        for (VertexIndex v : tri)
            if (v != t && std::find(tri.begin(), tri.end(), t) != tri.end()) {
                above = above || out.positions[v].z > 0;
                below = below || out.positions[v].z < 0;
            }
    EXPECT_TRUE(above && below);
}

TEST(MeshDecimator, InvalidTrianglesAreDroppedAndAHighTargetKeepsTheRest) {
    // 0 1 2 3 form two triangles; vertex 4 is unused and one triangle of each kind is broken
    const TriangleMesh in{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}},
                          {{0, 1, 1}, {0, 1, 2}, {-1, 2, 3}, {0, 2, 9}, {0, 2, 3}}};
    const TriangleMesh out = run(in, 2);
    EXPECT_EQ(out.positions, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    EXPECT_EQ(out.triangles, (std::vector<Tri>{{0, 1, 2}, {0, 2, 3}}));
    EXPECT_EQ(run(TriangleMesh{}, 0).triangles.size(), 0u);
}

TEST(MeshDecimator, ReportsProgressAndStopsWhenCancelled) {
    const TriangleMesh in = triangulated(buildPrimitive({PrimitiveKind::sphere, {40, 40, 40}, 64, 32}));
    std::vector<double> reported;
    auto out = MeshDecimator::decimate(in.positions, in.triangles, 400, [&](double f) { reported.push_back(f); });
    ASSERT_TRUE(out.has_value());
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(reported.back(), 1.0);
    EXPECT_GE(reported.front(), 0.0);

    int polls = 0;
    auto cancelled = MeshDecimator::decimate(in.positions, in.triangles, 400, {}, [&] { return ++polls >= 2; });
    EXPECT_FALSE(cancelled.has_value());
}

}  // namespace
}  // namespace glyptane
