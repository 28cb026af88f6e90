#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "geometry/boolean/TriangleRays.h"
#include "geometry/boolean/TriangleSoup.h"
#include "geometry/boolean/tests/BooleanTestUtil.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using ::testing::ElementsAre;
using namespace glyptane::testing;

bool boxContains(Vec3d lo, Vec3d hi, Vec3d innerLo, Vec3d innerHi) {
    return lo.x <= innerLo.x && lo.y <= innerLo.y && lo.z <= innerLo.z && hi.x >= innerHi.x && hi.y >= innerHi.y &&
           hi.z >= innerHi.z;
}

TEST(TriangleSoup, TreeHoldsEveryTriangleOnceInSmallLeavesUnderEnclosingBoxes) {
    // a sphere, and a mesh whose triangles all share one centroid (a leaf may then be large)
    std::vector<Vec3> fanPositions{{0, 0, 0}};
    FaceList fan;
    for (int i = 0; i < 12; ++i) {
        float a = float(i) * 0.5f;
        fanPositions.push_back({std::cos(a), std::sin(a), 0});
        fanPositions.push_back({-std::cos(a), -std::sin(a), 0});
        fan.push_back({0, VertexIndex(2 * i + 1), VertexIndex(2 * i + 2)});
    }
    const Mesh meshes[] = {primitive(PrimitiveKind::sphere, {20, 20, 20}, 24, 12), Mesh(fanPositions, fan)};
    for (const Mesh& mesh : meshes) {
        TriangleSoup soup = TriangleSoup::build(mesh, {1, 2, 3});
        ASSERT_EQ(soup.size(), mesh.triangleCount());
        EXPECT_EQ(soup.positions[1], Vec3d(mesh.positions()[1]) + Vec3d(1, 2, 3));
        std::vector<int> seen(soup.size(), 0);
        std::vector<int32_t> stack{0};
        while (!stack.empty()) {
            const auto& node = soup.bvh.nodes[size_t(stack.back())];
            stack.pop_back();
            if (node.count > 0) {
                for (int32_t i = node.start; i < node.start + node.count; ++i) {
                    const auto t = size_t(soup.bvh.items[size_t(i)]);
                    ++seen[t];
                    EXPECT_TRUE(boxContains(node.lower, node.upper, soup.lower[t], soup.upper[t]));
                }
                if (node.count >= 5) {  // only when the centroids coincide
                    Vec3d c0 = soup.lower[size_t(soup.bvh.items[size_t(node.start)])] +
                               soup.upper[size_t(soup.bvh.items[size_t(node.start)])];
                    for (int32_t i = node.start; i < node.start + node.count; ++i) {
                        const auto t = size_t(soup.bvh.items[size_t(i)]);
                        EXPECT_EQ(soup.lower[t] + soup.upper[t], c0);
                    }
                }
                continue;
            }
            for (int32_t child : {node.start, node.start + 1}) {
                const auto& c = soup.bvh.nodes[size_t(child)];
                EXPECT_TRUE(boxContains(node.lower, node.upper, c.lower, c.upper));
                stack.push_back(child);
            }
        }
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
    }
}

TEST(TriangleSoup, CandidatesAreTheOverlappingBoxesRightSubtreeFirst) {
    // ten small triangles at x = 0, 10, .., 90: the root splits them 0-4 | 5-9, then 0-1 | 2-4 and
    // 5-6 | 7-9; the walk takes the right child first
    std::vector<Vec3> p;
    FaceList faces;
    for (int i = 0; i < 10; ++i) {
        const auto base = VertexIndex(p.size());
        p.push_back({float(10 * i), 0, 0});
        p.push_back({float(10 * i + 1), 0, 0});
        p.push_back({float(10 * i), 1, 0});
        faces.push_back({base, base + 1, base + 2});
    }
    TriangleSoup soup = TriangleSoup::build(Mesh(p, faces));
    std::vector<int32_t> all;
    soup.candidates({-1, -1, -1}, {100, 2, 1}, all);
    EXPECT_THAT(all, ElementsAre(7, 8, 9, 5, 6, 2, 3, 4, 0, 1));
    // a leaf is taken whole once its box overlaps: triangle 4 (x 40..41) comes with 2 and 3
    std::vector<int32_t> some;
    soup.candidates({15, -1, -1}, {30.5, 2, 1}, some);
    EXPECT_THAT(some, ElementsAre(2, 3, 4));

    // on a sphere: every triangle whose box overlaps the query is found, once, and far ones are not
    TriangleSoup sphere = TriangleSoup::build(primitive(PrimitiveKind::sphere, {20, 20, 20}, 32, 16));
    Random random(5);
    for (int q = 0; q < 50; ++q) {
        Vec3d lo{random.uniform(-12, 12), random.uniform(-12, 12), random.uniform(-12, 12)};
        Vec3d hi = lo + Vec3d{random.uniform(0, 6), random.uniform(0, 6), random.uniform(0, 6)};
        std::vector<int32_t> found;
        sphere.candidates(lo, hi, found);
        std::sort(found.begin(), found.end());
        EXPECT_TRUE(std::adjacent_find(found.begin(), found.end()) == found.end()) << "query " << q;
        for (size_t t = 0; t < sphere.size(); ++t) {
            auto distance = [&](int a) {
                return std::max({0.0, sphere.lower[t][a] - hi[a], lo[a] - sphere.upper[t][a]});
            };
            const bool overlaps = distance(0) == 0 && distance(1) == 0 && distance(2) == 0;
            const bool far = distance(0) > 5 || distance(1) > 5 || distance(2) > 5;  // beyond any leaf's reach
            const bool isFound = std::binary_search(found.begin(), found.end(), int32_t(t));
            if (overlaps) {
                EXPECT_TRUE(isFound) << "query " << q << " triangle " << t;
            }
            if (far) {
                EXPECT_FALSE(isFound) << "query " << q << " triangle " << t;
            }
        }
    }
}

TEST(TriangleSoup, PointInSolidByRayParity) {
    TriangleSoup cube = TriangleSoup::build(box());  // [-10, 10]^3, each face two fan triangles
    TriangleSoup torus = TriangleSoup::build(primitive(PrimitiveKind::torus, {40, 40, 10}, 32, 16));
    // points whose first ray (direction d1) runs exactly through the point (10, 10, 0) of the edge
    // x = y = 10: both triangles at that edge count it, so that ray's parity is wrong; it is ambiguous
    // and a later ray decides
    const Vec3d d1 = Vec3d(0.5773, 0.6123, 0.5402) / length(Vec3d(0.5773, 0.6123, 0.5402));
    const Vec3d onEdge{10, 10, 0};
    struct Case {
        const char* name;
        const TriangleSoup* soup;
        Vec3d p;
        bool inside;
    };
    const Case cases[] = {
        {"cube centre", &cube, {0, 0, 0}, true},
        {"near a face inside", &cube, {9.99, 3, -2}, true},
        {"near a face outside", &cube, {10.01, 3, -2}, false},
        {"far away", &cube, {100, -50, 7}, false},
        {"ray through an edge from inside", &cube, onEdge - d1 * 5.0, true},
        {"ray through an edge from outside", &cube, onEdge - d1 * 40.0, false},
        {"torus tube", &torus, {15, 0, 0}, true},
        {"torus hole", &torus, {0, 0, 0}, false},
        {"above the tube", &torus, {0, 15, 6}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(pointInSolid(c.p, *c.soup), c.inside) << c.name;
    EXPECT_FALSE(pointInSolid({0, 0, 0}, TriangleSoup::build(Mesh())));
}

}  // namespace
}  // namespace glyptane

namespace glyptane {
namespace {

// Every triangle tested one by one, as the hierarchy's nearest hit must agree with.
std::optional<RayHit> bruteNearest(const TriangleSoup& soup, Vec3d origin, Vec3d direction, double minT) {
    std::optional<RayHit> best;
    for (size_t t = 0; t < soup.size(); ++t) {
        const Vec3d a = soup.corner(t, 0), e1 = soup.corner(t, 1) - a, e2 = soup.corner(t, 2) - a;
        const Vec3d h = cross(direction, e2);
        const double det = dot(e1, h);
        if (std::abs(det) < 1e-12) continue;
        const double u = dot(origin - a, h) / det;
        const Vec3d q = cross(origin - a, e1);
        const double v = dot(direction, q) / det, d = dot(e2, q) / det;
        if (u < 0 || v < 0 || u + v > 1 || d <= minT) continue;
        if (!best || d < best->t) best = RayHit{int32_t(t), d};
    }
    return best;
}

TEST(TriangleSoup, NearestHitAgreesWithTestingEveryTriangle) {
    // rays from scattered points inside and outside a torus, in scattered directions (some along an axis)
    const Mesh torus = primitive(PrimitiveKind::torus, {40, 40, 10}, 48, 24);
    const TriangleSoup soup = triangleSoupFrom(torus.positions(), [&] {
        std::vector<std::array<uint32_t, 3>> triangles;
        for (const auto& t : torus.fanTriangles()) triangles.push_back({uint32_t(t[0]), uint32_t(t[1]), uint32_t(t[2])});
        return triangles;
    }());
    ASSERT_EQ(soup.size(), torus.triangleCount());
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24) * 2 - 1;
    };
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        const Vec3d origin{next() * 25, next() * 25, next() * 8};
        Vec3d direction = i % 10 == 0 ? Vec3d{0, 0, next() < 0 ? -1.0 : 1.0} : Vec3d{next(), next(), next()};
        direction = direction / length(direction);
        const auto expected = bruteNearest(soup, origin, direction, 1e-5);
        const auto found = nearestHit(soup, origin, direction, 1e-5, [](int32_t) { return true; });
        ASSERT_EQ(found.has_value(), expected.has_value()) << i;
        if (!found) continue;
        ++hits;
        EXPECT_NEAR(found->t, expected->t, 1e-9) << i;
    }
    EXPECT_GT(hits, 50);  // the rays are not all misses
    // the filter skips triangles: looking down on the tube (ring radius 15, tube radius 5) the first wall
    // met faces the ray, the first one facing along it is the tube's underside
    const Vec3d origin{15, 0, 10}, down{0, 0, -1};
    const auto top = nearestHit(soup, origin, down, 1e-5, [](int32_t) { return true; });
    ASSERT_TRUE(top.has_value());
    EXPECT_NEAR(top->t, 5, 0.1);
    auto facingAlong = [&](int32_t t) { return dot(soup.normals[size_t(t)], down) > 0; };
    const auto floor = nearestHit(soup, origin, down, 1e-5, facingAlong);
    ASSERT_TRUE(floor.has_value());
    EXPECT_NEAR(floor->t, 15, 0.1);
    EXPECT_FALSE(nearestHit(soup, origin, down, 1e-5, [](int32_t) { return false; }).has_value());
}


TEST(TriangleSoup, RayHierarchyStaysShallowWhenManyTrianglesShareACentre) {
    // 40,000 copies of one triangle and a few others: every copy has the same Morton code, so the tree
    // halves them; the walk must still find the nearest of all
    std::vector<Vec3> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
    std::vector<std::array<uint32_t, 3>> triangles(40000, {0, 1, 2});
    triangles.push_back({3, 4, 5});
    const TriangleSoup soup = triangleSoupFrom(positions, triangles);
    const auto down = nearestHit(soup, {0.2, 0.2, 10}, {0, 0, -1}, 1e-5, [](int32_t) { return true; });
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(down->triangle, 40000);
    EXPECT_NEAR(down->t, 5, 1e-12);
    const auto below = nearestHit(soup, {0.2, 0.2, 2}, {0, 0, -1}, 1e-5, [](int32_t) { return true; });
    ASSERT_TRUE(below.has_value());
    EXPECT_NEAR(below->t, 2, 1e-12);
}

}  // namespace
}  // namespace glyptane
