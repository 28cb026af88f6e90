// The hierarchy: its structure, ray casts against brute force, refitting and the brush query.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/bvh/SculptBvh.h"
#include "engine/mesh/SculptMesh.h"
#include "engine/mesh/tests/TestMeshes.h"

namespace glyptane::engine {
namespace {

using testing::Random;
using Triangle = SculptBvh::Triangle;

// The reference answer for the cast tests. It goes through the triangles in index order and
// replaces the best hit only when a later one is strictly nearer, so of several triangles hit at
// the same t the lowest index wins. Comparing triangle indices with the tree's result depends on
// that tie rule.
std::optional<TriangleHit> bruteForce(Vec3 o, Vec3 d, const std::vector<Vec3>& p, const std::vector<Triangle>& triangles) {
    std::optional<TriangleHit> best;
    for (uint32_t i = 0; i < triangles.size(); ++i) {
        const auto& t = triangles[i];
        auto hit = intersectTriangle(o, d, p[t[0]], p[t[1]], p[t[2]]);
        if (hit && (!best || *hit < best->t)) best = TriangleHit{i, *hit};
    }
    return best;
}

// Both ends are inclusive: the outermost vertices of a tight box lie exactly on its faces, and a
// flat mesh has a box of zero thickness that must still contain its points.
bool contains(const BvhBox& box, Vec3 p) {
    return p.x >= box.min.x && p.y >= box.min.y && p.z >= box.min.z && p.x <= box.max.x && p.y <= box.max.y &&
           p.z <= box.max.z;
}

// Every triangle in exactly one leaf, children after their parent and side by side, boxes enclosing.
void expectWellFormed(const SculptBvh& bvh, const std::vector<Vec3>& p, const std::vector<Triangle>& triangles) {
    const auto& nodes = bvh.nodes();
    // A failed ASSERT in a helper returns from the helper only; the calling test carries on after
    // it.
    ASSERT_FALSE(nodes.empty());
    // Visits are counted instead of flagged, so one walk reveals both a triangle that no leaf
    // holds (0) and one held twice (2).
    std::vector<int> seen(triangles.size(), 0);
    std::vector<int> parents(nodes.size(), 0);
    std::vector<uint32_t> stack{0};
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        const BvhNode& node = nodes[i];
        // A non-zero count marks a leaf, whose start is a position in triangleOrder(). With count
        // 0 the same field is the index of the first child, and the second child follows at start
        // + 1.
        if (node.count) {
            EXPECT_LE(node.start + node.count, triangles.size());
            for (uint32_t k = node.start; k < node.start + node.count; ++k) {
                const uint32_t t = bvh.triangleOrder()[k];
                ++seen[t];
                for (uint32_t v : triangles[t]) EXPECT_TRUE(contains(node.box, p[v])) << "leaf " << i;
            }
        } else {
            // Besides checking the layout, this keeps the walk finite: each step down goes to a
            // higher index, so no cycle can form. It has to be an ASSERT, as the loop would
            // otherwise follow a bad link.
            ASSERT_GT(node.start, i);
            ASSERT_LT(node.start + 1, nodes.size());
            for (uint32_t c : {node.start, node.start + 1}) {
                ++parents[c];
                // For axis-aligned boxes it is enough to test two opposite corners: if min and max
                // are inside, the whole child box is.
                EXPECT_TRUE(contains(node.box, nodes[c].box.min) && contains(node.box, nodes[c].box.max));
                stack.push_back(c);
            }
        }
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
    EXPECT_EQ(parents[0], 0);
    // The root at index 0 is skipped because it alone has no parent.
    EXPECT_TRUE(std::all_of(parents.begin() + 1, parents.end(), [](int n) { return n == 1; }));  // no orphans
}

// Appends count separate triangles to p and returns their indices. Centres lie within 20 of the
// origin on each axis and corners within 3 of their centre, so coordinates stay within 23. No two
// triangles share a vertex, but many overlap.
std::vector<Triangle> triangleSoup(std::vector<Vec3>& p, Random& random, int count) {
    std::vector<Triangle> triangles;
    for (int i = 0; i < count; ++i) {
        const Vec3 c{random.uniform(-20, 20), random.uniform(-20, 20), random.uniform(-20, 20)};
        for (int k = 0; k < 3; ++k) p.push_back(c + Vec3{random.uniform(-3, 3), random.uniform(-3, 3), random.uniform(-3, 3)});
        // Taken after the three pushes, so it points at the first of them: with p empty before,
        // the size is 3 and base is 0; the next triangle gets 3.
        const auto base = uint32_t(p.size() - 3);
        triangles.push_back({base, base + 1, base + 2});
    }
    return triangles;
}

TEST(SculptBvh, FewTrianglesMakeOneLeafAndNoTrianglesNoNodes) {
    SculptMesh quad(testing::gridMesh(1, 1));  // 2 triangles
    SculptBvh bvh;
    bvh.build(quad.positions(), quad.triangles());
    ASSERT_EQ(bvh.nodes().size(), 1u);
    EXPECT_EQ(bvh.nodes()[0].count, 2u);
    EXPECT_EQ(bvh.nodes()[0].box.min, Vec3(-0.5f, -0.5f, 0));
    EXPECT_EQ(bvh.nodes()[0].box.max, Vec3(0.5f, 0.5f, 0));

    SculptBvh empty;
    empty.build({}, {});
    EXPECT_TRUE(empty.nodes().empty());
    // Without nodes there is no root to start from, so the cast has to report a miss before it
    // reads one.
    EXPECT_FALSE(empty.rayCast({0, 0, 1}, {0, 0, -1}, {}, {}).has_value());
}

TEST(SculptBvh, CoincidentCentroidsStayOneLeaf) {
    // twenty copies of one triangle: no axis spreads the centroids
    std::vector<Vec3> p{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Twenty is more than the 16 triangles per leaf that the next test allows, so this shows the
    // limit giving way when a split cannot separate anything.
    std::vector<Triangle> triangles(20, Triangle{0, 1, 2});
    SculptBvh bvh;
    bvh.build(p, triangles);
    ASSERT_EQ(bvh.nodes().size(), 1u);
    EXPECT_EQ(bvh.nodes()[0].count, 20u);
}

TEST(SculptBvh, ReachesEveryTriangleOnceAndKeepsLeavesSmall) {
    Random random{11};
    // The sphere has neighbouring triangles that share vertices; the soup has unconnected,
    // overlapping ones.
    for (int variant = 0; variant < 2; ++variant) {
        std::vector<Vec3> p;
        std::vector<Triangle> triangles;
        if (variant == 0) {
            SculptMesh sphere(testing::sphereMesh(20, 64, 32));
            p = sphere.positions();
            triangles = sphere.triangles();
        } else {
            triangles = triangleSoup(p, random, 3000);
        }
        SculptBvh bvh;
        bvh.build(p, triangles);
        expectWellFormed(bvh, p, triangles);
        // Inner nodes have count 0 and pass trivially, so in effect this bounds the leaves.
        for (const BvhNode& node : bvh.nodes()) EXPECT_LE(node.count, 16u);
        // Follows from the leaf limit: 3000 triangles at 16 each need at least 188 leaves, and
        // 3000 / 16 is 187 in integer division.
        EXPECT_GT(bvh.nodes().size(), triangles.size() / 16);
    }
}

TEST(SculptBvh, RayCastsEqualABruteForceCast) {
    Random random{5};
    std::vector<Vec3> soupPositions;
    // This call fills soupPositions, so it must run before the pair below copies that vector.
    const auto soup = triangleSoup(soupPositions, random, 2000);
    SculptMesh sphere(testing::sphereMesh(20, 48, 24));
    const std::pair<std::vector<Vec3>, std::vector<Triangle>> meshes[] = {{soupPositions, soup},
                                                                          {sphere.positions(), sphere.triangles()}};
    int hits = 0, misses = 0;
    for (const auto& [p, triangles] : meshes) {
        SculptBvh bvh;
        bvh.build(p, triangles);
        for (int i = 0; i < 3000; ++i) {
            const Vec3 origin{random.uniform(-40, 40), random.uniform(-40, 40), random.uniform(-40, 40)};
            Vec3 direction{random.uniform(-1, 1), random.uniform(-1, 1), random.uniform(-1, 1)};
            if (i % 10 == 0) direction = Vec3{};  // axis-parallel rays, unnormalised lengths
            // The other two components stay exactly 0, so any division by them is a division by
            // zero, a case that random directions practically never produce. With 3000 rays per
            // mesh, 300 are of this kind.
            if (i % 10 == 0) direction[int(random.next() % 3)] = random.uniform(-3, 3);
            const auto expected = bruteForce(origin, direction, p, triangles);
            const auto actual = bvh.rayCast(origin, direction, p, triangles);
            // Must stop the test on a mismatch: below, only expected is checked before actual is
            // dereferenced.
            ASSERT_EQ(actual.has_value(), expected.has_value()) << i;
            if (!expected) {
                ++misses;
                continue;
            }
            ++hits;
            // Exact equality on purpose: the tree may skip triangles, but for the one it finds it
            // has to arrive at the same float as the brute-force loop.
            EXPECT_EQ(actual->t, expected->t) << i;
            EXPECT_EQ(actual->triangle, expected->triangle) << i;
        }
    }
    EXPECT_GT(hits, 500);  // the random rays exercise both outcomes
    EXPECT_GT(misses, 500);
}

TEST(SculptBvh, RaysThroughSharedVerticesNeverSlipThrough) {
    // every vertex of a sphere, the poles (shared by a fan of 64 triangles) included, aimed at exactly
    SculptMesh sphere(testing::sphereMesh(20, 64, 32));
    SculptBvh bvh;
    bvh.build(sphere.positions(), sphere.triangles());
    for (const Vec3& p : sphere.positions()) {
        // The ray is 2p - t * p, so it meets the vertex at t = 1: for p = (20, 0, 0) it starts at
        // (40, 0, 0) and travels towards the centre. Rounding could make each triangle around the
        // vertex leave the hit to its neighbour, and the ray would then go on to the far side,
        // near t = 3.
        const auto hit = bvh.rayCast(p * 2.0f, -p, sphere.positions(), sphere.triangles());
        ASSERT_TRUE(hit.has_value()) << p.x << "," << p.y << "," << p.z;
        EXPECT_NEAR(hit->t, 1, 1e-5);
    }
}

TEST(SculptBvh, RayCastsFindVerticesThatMovedWithinTheSlackBeforeARefit) {
    SculptMesh sphere(testing::sphereMesh(10, 32, 16));
    SculptBvh bvh;
    bvh.build(sphere.positions(), sphere.triangles());
    // A reference to the mesh's own positions: the loop below changes what the casts read, while
    // the tree still has the boxes from the build.
    auto& p = sphere.positions();
    for (Vec3& v : p) v = v * 1.05f;  // every vertex out by 0.5 mm; the boxes stay where they were
    // Has to be at least the largest distance a vertex moved, here 10 * 0.05 = 0.5; with less, a
    // box could be skipped although its triangle now reaches the ray.
    bvh.slack = 0.5f;
    Random random{17};
    for (int i = 0; i < 500; ++i) {
        const Vec3 origin = normalizedOrZero(Vec3{random.uniform(-1, 1), random.uniform(-1, 1), random.uniform(-1, 1)}) * 30.0f;
        // Aims at a point at most 4 from the centre on each axis, so at most about 6.9 away and
        // inside the sphere. Rays that start 30 out therefore cross the surface.
        const Vec3 direction = Vec3{random.uniform(-4, 4), random.uniform(-4, 4), random.uniform(-4, 4)} - origin;
        const auto expected = bruteForce(origin, direction, p, sphere.triangles());
        const auto actual = bvh.rayCast(origin, direction, p, sphere.triangles());
        ASSERT_EQ(actual.has_value(), expected.has_value()) << i;
        if (expected) {
            EXPECT_EQ(actual->t, expected->t);
        }
    }
}

TEST(SculptBvh, RefitFollowsMovedVerticesAndResetsTheSlack) {
    SculptMesh sphere(testing::sphereMesh(10, 32, 16));
    SculptBvh bvh;
    bvh.build(sphere.positions(), sphere.triangles());
    auto& p = sphere.positions();
    // Only part of the sphere moves, to as much as 25 from the centre, so some boxes must grow a
    // lot while others keep their size.
    for (Vec3& v : p)
        if (v.x > 3) v = v * 2.5f;  // one side bulges out of the old boxes
    // Any non-zero value would do; it makes the reset to 0 visible.
    bvh.slack = 7;
    bvh.refit(p, sphere.triangles());
    EXPECT_EQ(bvh.slack, 0);
    // The refit must leave the structure intact and enclose the moved vertices, so the check used
    // after a build applies unchanged.
    expectWellFormed(bvh, p, sphere.triangles());
    Random random{3};
    for (int i = 0; i < 500; ++i) {
        const Vec3 origin{random.uniform(-40, 40), random.uniform(-40, 40), random.uniform(-40, 40)};
        const Vec3 direction = Vec3{random.uniform(-1, 1), random.uniform(-1, 1), random.uniform(-1, 1)};
        const auto expected = bruteForce(origin, direction, p, sphere.triangles());
        const auto actual = bvh.rayCast(origin, direction, p, sphere.triangles());
        ASSERT_EQ(actual.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(actual->t, expected->t);
        }
    }
}

TEST(SculptBvh, RefittingOnlyMarkedTrianglesGivesTheBoxesOfAFullRefit) {
    SculptMesh sphere(testing::sphereMesh(10, 64, 32));
    // Both trees are built from the same input, so node i of one can be compared with node i of
    // the other.
    SculptBvh partial, full;
    partial.build(sphere.positions(), sphere.triangles());
    full.build(sphere.positions(), sphere.triangles());
    auto& p = sphere.positions();
    Random random{21};
    // The rounds reuse both trees, which shows that marking works again after an earlier
    // refitMarked.
    for (int round = 0; round < 3; ++round) {
        // push a patch outwards and mark the triangles that use a moved vertex
        const Vec3 centre = p[random.next() % p.size()];
        std::vector<uint8_t> moved(p.size(), 0);
        // centre is a copy, so the patch does not shift when the vertex it was taken from is
        // itself pushed outwards.
        for (size_t v = 0; v < p.size(); ++v)
            if (length(p[v] - centre) < 3) {
                p[v] = p[v] * 1.3f;
                moved[v] = 1;
            }
        for (uint32_t t = 0; t < sphere.triangleCount(); ++t) {
            const auto& tri = sphere.triangles()[t];
            if (moved[tri[0]] || moved[tri[1]] || moved[tri[2]]) partial.markMoved(t);
        }
        partial.slack = 1;
        partial.refitMarked(p, sphere.triangles());
        full.refit(p, sphere.triangles());
        EXPECT_EQ(partial.slack, 0);
        ASSERT_EQ(partial.nodes().size(), full.nodes().size());
        for (size_t i = 0; i < full.nodes().size(); ++i) {
            // Exact comparison: a box that still encloses its triangles but was left larger than
            // necessary fails too.
            ASSERT_EQ(partial.nodes()[i].box.min, full.nodes()[i].box.min) << round << " node " << i;
            ASSERT_EQ(partial.nodes()[i].box.max, full.nodes()[i].box.max) << round << " node " << i;
        }
    }
}

TEST(SculptBvh, NearQueryVisitsEveryTriangleWithAVertexInRangeOnce) {
    SculptMesh sphere(testing::sphereMesh(20, 64, 32));
    SculptBvh bvh;
    bvh.build(sphere.positions(), sphere.triangles());
    const auto& p = sphere.positions();
    Random random{9};
    for (int i = 0; i < 50; ++i) {
        const Vec3 centre = p[random.next() % p.size()];
        const float radius = random.uniform(0.5f, 8);
        std::vector<int> visits(sphere.triangleCount(), 0);
        bvh.forEachTriangleNear(centre, radius, [&](uint32_t t) { ++visits[t]; });
        for (uint32_t t = 0; t < sphere.triangleCount(); ++t) {
            // Holds for triangles out of range as well: the query may hand out extra ones, but
            // none of them twice.
            EXPECT_LE(visits[t], 1);
            bool near = false;
            // Strictly less, so a vertex exactly on the radius demands nothing. Nor does a
            // triangle whose surface comes within range while its three vertices do not.
            for (uint32_t v : sphere.triangles()[t]) near |= length(p[v] - centre) < radius;
            if (near) {
                EXPECT_EQ(visits[t], 1) << t;
            }
        }
    }
}

// Vertices are handed out leaf by leaf, each once, and none within the radius is missed: with the boxes
// as built, and after vertices moved without a refit, when the query widens its radius by how far they
// moved (as the brush does by the slack).
TEST(SculptBvh, NearVertexQueryHandsOutEveryVertexInRangeOnce) {
    SculptMesh sphere(testing::sphereMesh(20, 64, 32));
    SculptBvh bvh;
    bvh.build(sphere.positions(), sphere.triangles());
    // Needed before forEachVertexNear, and after the build, since the vertices are handed out by
    // leaf.
    bvh.assignVertices(sphere.vertexCount(), sphere.triangles());
    std::vector<Vec3> p = sphere.positions();
    Random random{5};
    for (float moved : {0.0f, 0.6f}) {
        // An offset with components up to 1 is at most 1.732 long, so dividing by 1.8 keeps the
        // length below moved: for 0.6, at most about 0.577. In the first pass moved is 0 and the
        // vertices stay put.
        for (Vec3& q : p)
            q += Vec3{random.uniform(-1, 1), random.uniform(-1, 1), random.uniform(-1, 1)} * (moved / 1.8f);
        for (int i = 0; i < 60; ++i) {
            const Vec3 centre = p[random.next() % p.size()] + Vec3{random.uniform(-2, 2), 0, random.uniform(-2, 2)};
            const float radius = random.uniform(0.3f, 12);
            std::vector<int> visits(p.size(), 0);
            // A vertex now within radius of the centre was within radius + moved of it when the
            // boxes were built, so the wider query must still reach it.
            bvh.forEachVertexNear(centre, radius + moved, [&](uint32_t v) { ++visits[v]; });
            for (uint32_t v = 0; v < p.size(); ++v) {
                ASSERT_LE(visits[v], 1) << v;
                if (length(p[v] - centre) < radius) {
                    ASSERT_EQ(visits[v], 1) << "vertex " << v << " moved " << moved;
                }
            }
        }
    }
}

}  // namespace
}  // namespace glyptane::engine
