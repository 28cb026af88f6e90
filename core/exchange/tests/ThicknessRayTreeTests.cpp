// The print check's ray hierarchy against testing every triangle: the same nearest distance for random
// rays into closed primitives and into a soup of scattered, overlapping, huge and degenerate triangles,
// with every triangle accepted, only those facing along the ray, or none; rays along the axes, rays that
// start on a box face and rays that graze a triangle's corner; leaf counts around the powers of two.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/exchange/ThicknessRayTree.h"
#include "geometry/Primitives.h"

namespace glyptane {
namespace {

struct Soup {
    std::vector<Vec3> positions;
    std::vector<std::array<uint32_t, 3>> triangles;
};

Soup soupOf(const Mesh& mesh) {
    Soup soup{mesh.positions(), {}};
    for (const auto& t : mesh.fanTriangles())
        soup.triangles.push_back({uint32_t(t[0]), uint32_t(t[1]), uint32_t(t[2])});
    return soup;
}

// Scattered triangles of every size, a few of them huge, some with no area (a repeated corner, three
// corners on a line).
Soup scattered(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(double(random()) / 4294967296.0); };
    Soup soup;
    for (size_t i = 0; i < count; ++i) {
        const Vec3 centre{uniform(-50, 50), uniform(-50, 50), uniform(-50, 50)};
        const float size = i % 97 == 0 ? 80.0f : uniform(0.01f, 5);
        const auto v = uint32_t(soup.positions.size());
        for (int k = 0; k < 3; ++k)
            soup.positions.push_back(centre + Vec3{uniform(-size, size), uniform(-size, size), uniform(-size, size)});
        if (i % 53 == 0) soup.positions.back() = soup.positions[v];                                   // repeated corner
        if (i % 59 == 0) soup.positions.back() = (soup.positions[v] + soup.positions[v + 1]) * 0.5f;  // on a line
        soup.triangles.push_back({v, v + 1, v + 2});
    }
    return soup;
}

// Every triangle tested: the smallest distance above minT that accept lets through.
template <class Accept>
std::optional<double> everyTriangle(const ThicknessRayTree& tree, size_t count, Vec3d origin, Vec3d direction,
                                    double minT, Accept accept) {
    std::optional<double> best;
    for (uint32_t i = 0; i < count; ++i) {
        const double d = tree.distance(i, origin, direction);
        if (d > minT && (!best || d < *best) && accept(i)) best = d;
    }
    return best;
}

Vec3d randomDirection(std::mt19937& random) {
    std::normal_distribution<double> normal;  // only directions: the standard libraries may differ here
    while (true) {
        const Vec3d d{normal(random), normal(random), normal(random)};
        if (length(d) > 1e-3) return d / length(d);
    }
}

void expectSameAsEveryTriangle(const Soup& soup, const char* name, int rays, uint32_t seed) {
    const ThicknessRayTree tree(soup.positions, soup.triangles);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> inside(-40, 40);
    auto facing = [&](const Vec3d& direction) {
        return [&soup, direction](uint32_t t) {
            const Vec3d a(soup.positions[soup.triangles[t][0]]), b(soup.positions[soup.triangles[t][1]]),
                c(soup.positions[soup.triangles[t][2]]);
            return dot(cross(b - a, c - a), direction) > 0;
        };
    };
    int hits = 0;
    for (int r = 0; r < rays; ++r) {
        Vec3d origin{inside(random), inside(random), inside(random)};
        Vec3d direction = randomDirection(random);
        if (r % 2 == 1) {
            // at a triangle's centre, so that small soups are hit too, or just past one of its corners,
            // where the triangle test's tolerance still takes the hit and the corner is often its box's
            // (and its leaf's) outermost point
            const auto& t = soup.triangles[size_t(random()) % soup.triangles.size()];
            const Vec3d centre =
                (Vec3d(soup.positions[t[0]]) + Vec3d(soup.positions[t[1]]) + Vec3d(soup.positions[t[2]])) / 3.0;
            const Vec3d corner(soup.positions[t[size_t(r / 2) % 3]]);
            const Vec3d target = r % 4 == 1 ? centre : corner + (corner - centre) * 4e-10;
            if (length(target - origin) > 1e-3) direction = (target - origin) / length(target - origin);
        }
        if (r % 5 == 0) {
            // along an axis, from a corner of the soup's triangles (on a box's face)
            direction = Vec3d{};
            direction[r % 3] = r % 2 ? 1 : -1;
            origin = Vec3d(soup.positions[size_t(r) % soup.positions.size()]);
        }
        const auto all = [](uint32_t) { return true; };
        const auto none = [](uint32_t) { return false; };
        for (double minT : {1e-5, 3.0}) {
            const auto found = tree.nearest(origin, direction, minT, all);
            const auto expected = everyTriangle(tree, soup.triangles.size(), origin, direction, minT, all);
            ASSERT_EQ(found.has_value(), expected.has_value()) << name << " ray " << r;
            if (found) {
                EXPECT_EQ(found->t, *expected) << name << " ray " << r;
                EXPECT_EQ(tree.distance(found->triangle, origin, direction), found->t) << name << " ray " << r;
                ++hits;
            }
        }
        const auto alongRay = facing(direction);
        const auto found = tree.nearest(origin, direction, 1e-5, alongRay);
        const auto expected = everyTriangle(tree, soup.triangles.size(), origin, direction, 1e-5, alongRay);
        ASSERT_EQ(found.has_value(), expected.has_value()) << name << " ray " << r << " (facing)";
        if (found) {
            EXPECT_EQ(found->t, *expected) << name << " ray " << r << " (facing)";
        }
        EXPECT_FALSE(tree.nearest(origin, direction, 1e-5, none)) << name << " ray " << r;
    }
    EXPECT_GT(hits, rays / 4) << name;
}

TEST(ThicknessRayTree, FindsWhatTestingEveryTriangleFinds) {
    expectSameAsEveryTriangle(soupOf(buildPrimitive({PrimitiveKind::sphere, {80, 80, 80}, 48, 24})), "sphere", 300, 1);
    expectSameAsEveryTriangle(soupOf(buildPrimitive({PrimitiveKind::torus, {90, 90, 30}, 40, 20})), "torus", 300, 2);
    expectSameAsEveryTriangle(soupOf(buildPrimitive({PrimitiveKind::cube, {60, 40, 20}, 1, 1})), "box", 200, 3);
    expectSameAsEveryTriangle(scattered(3000, 4), "scattered triangles", 400, 5);
    // leaf counts just below, at and above powers of two, down to a single triangle
    for (size_t count : {1, 7, 8, 9, 16, 17, 63, 65})
        expectSameAsEveryTriangle(scattered(count, uint32_t(count)), "small soup", 60, 6);
}

TEST(ThicknessRayTree, WallOfABoxFromInside) {
    // from 1 mm inside the box's top, straight down: the bottom 19 mm away; from outside, the top first
    const Soup box = soupOf(buildPrimitive({PrimitiveKind::cube, {20, 20, 20}, 1, 1}));
    const ThicknessRayTree tree(box.positions, box.triangles);
    const auto all = [](uint32_t) { return true; };
    const auto down = tree.nearest({1, 2, 9}, {0, 0, -1}, 1e-5, all);
    ASSERT_TRUE(down);
    EXPECT_DOUBLE_EQ(down->t, 19);
    const auto above = tree.nearest({3, -4, 30}, {0, 0, -1}, 1e-5, all);
    ASSERT_TRUE(above);
    EXPECT_DOUBLE_EQ(above->t, 20);
    EXPECT_FALSE(tree.nearest({30, 0, 0}, {1, 0, 0}, 1e-5, all));  // looking away
    EXPECT_FALSE(tree.nearest({1, 2, 9}, {0, 0, -1}, 25, all));    // nothing beyond 25 mm

    const Soup empty;
    EXPECT_FALSE(ThicknessRayTree(empty.positions, empty.triangles).nearest({0, 0, 0}, {0, 0, 1}, 0, all));
}

}  // namespace
}  // namespace glyptane
