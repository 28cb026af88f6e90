/*
 * Checks the welding of mesh vertices at three levels: cleaning up faces under a given remap,
 * finding which vertices lie close enough to join, and merging a selection into a new mesh or a
 * refusal. The levels share one convention: entry i of a remap names the vertex that i becomes,
 * and a group is represented by its lowest index. Expected values are in the final numbering,
 * after unused vertices have gone and later ones have moved down. The distance search is also
 * compared with a brute-force search over all pairs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "geometry/MeshMerge.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using ::testing::ElementsAreArray;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Serves two purposes: as a remap it welds nothing, so only the cleanup acts, and as a selection
// it chooses every vertex.
std::vector<VertexIndex> identity(size_t n) {
    std::vector<VertexIndex> map(n);
    std::iota(map.begin(), map.end(), 0);
    return map;
}

// Four corners of a unit square; the cases below weld and clean faces over them.
//   3 --- 2
//   |     |
//   0 --- 1
const std::vector<Vec3> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// A face is remapped first, then its neighbouring repeats collapse, and only then is it judged. So
// {0, 1, 2, 3} with 1 sent to 0 becomes {0, 0, 2, 3}, then {0, 2, 3}, and finally {0, 1, 2} once
// the unused vertex 1 is gone. A repeat that isn't between neighbours, as in {0, 1, 0, 2}, drops
// the face instead.
TEST(WeldAndClean, CollapsesDropsDeduplicatesAndRenumbers) {
    struct Case {
        const char* name;
        FaceList faces;
        std::vector<VertexIndex> remap;
        std::vector<Vec3> positions;  // expected
        FaceList expected;
    };
    // Vertices are dropped by what the surviving faces use: the back-to-back pair was the only
    // user of vertex 1, so its position goes too. In the out-of-range case one of four vertices
    // goes, and index 7 moves down to 6, still beyond the three that remain, while -1 is left as
    // it is. Without that shift a bad index could come to name a real vertex as the mesh shrinks.
    const Case cases[] = {
        {"consecutive repeats, also around the end", {{0, 0, 1, 1, 2, 0, 0}, {0, 2, 3}}, identity(4), kSquare,
         {{0, 1, 2}, {0, 2, 3}}},
        {"an index twice or fewer than three go", {{0, 1, 0, 2}, {0, 1}, {1, 2, 0}, {2, 3, 0}}, identity(4), kSquare,
         {{1, 2, 0}, {2, 3, 0}}},
        {"remapping collapses a quad to a triangle", {{0, 1, 2, 3}}, {0, 0, 2, 3}, {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         {{0, 1, 2}}},
        {"a rotated duplicate keeps the first", {{1, 2, 0}, {0, 1, 2}, {0, 2, 3}, {2, 0, 1}}, identity(4), kSquare,
         {{1, 2, 0}, {0, 2, 3}}},
        {"a back-to-back pair vanishes", {{0, 1, 2}, {2, 1, 0}, {0, 2, 3}}, identity(4),
         {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}}},
        {"duplicates of a back-to-back pair go too", {{0, 1, 2}, {1, 2, 0}, {0, 2, 1}}, identity(4), {}, {}},
        {"a face remapped onto one vertex", {{0, 1, 2}, {0, 2, 3}}, {0, 0, 0, 3}, {}, {}},
        {"out-of-range indices stay out of range", {{0, 2, 3}, {3, 2, 7}, {0, -1, 2}}, identity(4),
         {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 6}, {0, -1, 1}}},
    };
    for (const Case& c : cases) {
        const Mesh result = weldAndClean(Mesh(kSquare, c.faces, true), c.remap);
        EXPECT_EQ(result, Mesh(c.positions, c.expected, true)) << c.name;
    }
}

// Equal contents would not be enough here: the buffer identity shows that the result shares the
// positions of its input when no vertex is dropped.
TEST(WeldAndClean, KeepsThePositionBufferWhenEveryVertexIsUsed) {
    const Mesh cube = testing::box();
    const Mesh result = weldAndClean(cube, identity(8));
    EXPECT_EQ(result, cube);
    EXPECT_EQ(result.positionBufferIdentity(), cube.positionBufferIdentity());
}

// Two quads side by side:
//   3 --- 4 --- 5
//   |     |     |
//   0 --- 1 --- 2
Mesh strip() {
    return Mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{0, 1, 4, 3}, {1, 2, 5, 4}});
}

// The count that matters is of distinct vertices in range. The strip has indices 0 to 5, so {2, 6,
// -1, 99} leaves only vertex 2, and {4, 4, 4} is a single vertex. NaN needs its own case because
// it compares false with everything, so a plain "less than zero" test would let it through.
TEST(MergeVertices, RefusesBadDistancesAndTooFewVertices) {
    struct Case {
        std::vector<VertexIndex> vertices;
        MergeMode mode;
        double distance;
        const char* message;
    };
    const char* negative = "Merge distance can't be negative.";
    const char* tooFew = "Select two or more vertices to merge.";
    const Case cases[] = {
        {{0, 1}, MergeMode::byDistance, -0.5, negative},
        {{0, 1}, MergeMode::byDistance, std::nan(""), negative},
        {{0, 1}, MergeMode::atCenter, std::numeric_limits<double>::infinity(), negative},
        {{0}, MergeMode::atFirst, -1, negative},  // the distance is checked first, in every mode
        {{}, MergeMode::atFirst, 0, tooFew},
        {{4}, MergeMode::atCenter, 0, tooFew},
        {{4, 4, 4}, MergeMode::atCenter, 0, tooFew},
        {{2, 6, -1, 99}, MergeMode::byDistance, 1, tooFew},  // only one in range
    };
    for (const Case& c : cases) {
        auto result = mergeVertices(strip(), c.vertices, c.mode, c.distance);
        // Must stop the test here, since the refusal is read on the next line.
        ASSERT_FALSE(result.ok()) << c.message;
        EXPECT_EQ(result.refusal().message, c.message);
    }
}

TEST(MergeVertices, AtFirstAndAtCenterWeldOntoTheLowestVertex) {
    // 4 onto 1: each quad loses a corner, vertex 4 goes and 5 becomes 4
    const FaceList faces{{0, 1, 3}, {1, 2, 4}};
    // The selection starts with 4 and repeats it, yet 1 survives: "first" means the lowest index,
    // not the order of choosing.
    auto first = mergeVertices(strip(), std::vector<VertexIndex>{4, 1, 4}, MergeMode::atFirst, 0);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, Mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}}, faces));
    // The survivor keeps index 1 but moves to the midpoint of (1, 0, 0) and (1, 1, 0).
    auto center = mergeVertices(strip(), std::vector<VertexIndex>{1, 4}, MergeMode::atCenter, 0);
    ASSERT_TRUE(center.ok());
    EXPECT_EQ(*center, Mesh({{0, 0, 0}, {1, 0.5f, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}}, faces));
    // the distance plays no part outside byDistance
    auto far = mergeVertices(strip(), std::vector<VertexIndex>{0, 5}, MergeMode::atFirst, 0);
    ASSERT_TRUE(far.ok());
    EXPECT_EQ(far->vertexCount(), 5u);
}

// Points along x (v3 duplicates v2):
//   v0 0   v1 0.5   v2 = v3 2   v4 2.75   v5 (5, 0)   v6 (5, 0.25)
const std::vector<Vec3> kLine = {{0, 0, 0}, {0.5f, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2.75f, 0, 0}, {5, 0, 0}, {5, 0.25f, 0}};

// The coordinates and most distances are exact in binary, so the borderline cases don't hang on
// rounding: v3 and v4 are exactly 0.75 apart and join at 0.75 but not at 0.5. The remap has an
// entry for every position, and an unchosen vertex maps to itself. That is why v3 stays 3 when v2,
// at the same place, isn't chosen.
TEST(MergeByDistance, JoinsExactlyThePairsWithinTheDistance) {
    struct Case {
        std::vector<VertexIndex> chosen;
        double distance;
        std::vector<VertexIndex> remap;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6}, 0.75, {0, 0, 2, 2, 2, 5, 5}},
        {{0, 1, 2, 3, 4, 5, 6}, 0.5, {0, 0, 2, 2, 4, 5, 5}},  // "at most": 0.5 apart still joins
        {{0, 1, 2, 3, 4, 5, 6}, 0.4999, {0, 1, 2, 2, 4, 5, 5}},
        {{0, 1, 2, 3, 4, 5, 6}, 0.0, {0, 1, 2, 2, 4, 5, 6}},  // only identical positions
        {{1, 3, 4, 6}, 0.75, {0, 1, 2, 3, 3, 5, 6}},          // unchosen vertices take no part
        {{6, 4, 3, 1, 4, 99, -2}, 0.75, {0, 1, 2, 3, 3, 5, 6}},  // order, repeats and strays do not matter
        {{0, 1, 2, 3, 4, 5, 6}, 100.0, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_THAT(distanceClusters(kLine, c.chosen, c.distance), ElementsAreArray(c.remap)) << c.distance;
}

TEST(MergeByDistance, ChainsAcrossCellsAndIgnoresNonFinitePositions) {
    // ten points 0.9 apart form one cluster at distance 1, though the ends are 8.1 apart
    std::vector<Vec3> chain;
    // Each point is in reach of its neighbours only, so index 9 gets to 0 through eight others.
    for (int i = 0; i < 10; ++i) chain.push_back({0.9f * float(i), 0, 0});
    EXPECT_THAT(distanceClusters(chain, identity(10), 1.0), ElementsAreArray(std::vector<VertexIndex>(10, 0)));

    struct Case {
        const char* name;
        std::vector<Vec3> positions;
        double distance;
        std::vector<VertexIndex> remap;
    };
    // Infinity minus infinity is NaN, so even two equal infinite positions have no distance that
    // could pass. Negative zero equals zero but has other bits, which would part the two points if
    // positions were matched by their bytes.
    const Case cases[] = {
        {"either side of a cell border", {{0.99f, 0, 0}, {1.01f, 0, 0}}, 1.0, {0, 0}},
        {"negative zero is zero", {{0, 0, 0}, {-0.0f, 0, -0.0f}}, 0.0, {0, 0}},
        {"NaN joins nothing", {{kNaN, 0, 0}, {kNaN, 0, 0}, {0, 0, 0}}, 5.0, {0, 1, 2}},
        {"infinity joins nothing", {{kInf, 0, 0}, {kInf, 0, 0}}, 5.0, {0, 1}},
        {"beyond the clamped grid", {{3e15f, 0, 0}, {3e15f, 0, 0}}, 0.0, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_THAT(distanceClusters(c.positions, identity(c.positions.size()), c.distance),
                    ElementsAreArray(c.remap))
            << c.name;
}

// Clustering compared with the plain definition on a few hundred scattered points: every pair at most
// `distance` apart is joined, transitively, and each vertex goes to the lowest of its cluster.
TEST(MergeByDistance, AgreesWithAllPairsOnScatteredPoints) {
    std::vector<Vec3> positions;
    // A fixed seed gives repeatable points. The unsigned product wraps by definition, and the 24
    // bits kept after the shift fit a float exactly, so the result is at least 0 and below 1.
    uint32_t seed = 7;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    // 400 points share 108 lattice places, so many places hold several. Points of one place are at
    // most about 0.52 apart, so the small distances split such groups, 0.7 joins each whole, and
    // 1.3 can also bridge neighbouring places.
    for (int i = 0; i < 400; ++i) {
        // points on a coarse lattice, jittered, so that many lie close to one another
        positions.push_back({std::floor(next() * 6) + next() * 0.3f, std::floor(next() * 6) + next() * 0.3f,
                             std::floor(next() * 3) + next() * 0.3f});
    }
    for (double distance : {0.0, 0.05, 0.1, 0.2, 0.7, 1.3}) {
        std::vector<VertexIndex> root = identity(positions.size());
        // Ends because a root is only ever replaced by a lower index, so each step goes down.
        auto find = [&](VertexIndex v) {
            while (root[size_t(v)] != v) v = root[size_t(v)];
            return v;
        };
        for (size_t i = 0; i < positions.size(); ++i) {
            for (size_t j = i + 1; j < positions.size(); ++j) {
                // The cast makes the subtraction run in double, so float rounding can't push a
                // pair across the limit.
                const double dx = double(positions[i].x) - positions[j].x, dy = double(positions[i].y) - positions[j].y,
                             dz = double(positions[i].z) - positions[j].z;
                if (std::sqrt(dx * dx + dy * dy + dz * dz) > distance) continue;
                VertexIndex a = find(VertexIndex(i)), b = find(VertexIndex(j));
                if (a != b) root[size_t(std::max(a, b))] = std::min(a, b);  // the root is the lowest member
            }
        }
        // Roots are read only after all pairs are done, since a later pair can still join two
        // clusters.
        std::vector<VertexIndex> expected(positions.size());
        for (size_t i = 0; i < positions.size(); ++i) expected[i] = find(VertexIndex(i));
        EXPECT_EQ(distanceClusters(positions, identity(positions.size()), distance), expected) << distance;
    }
}

// Two triangles cut apart, as an unwelded import gives them: 3 lies 0.00005 from 1, 5 on top of 2.
//   2=5 ---- 4
//    |  \    |
//    0 ---- 1=3
TEST(MergeByDistance, WeldsAnUnweldedPairOfTrianglesWithoutMovingAnything) {
    const Mesh soup({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0.00005f, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {3, 4, 5}});
    // 3 goes to 1 and 5 to 2, so the second face becomes {1, 4, 2}, then {1, 3, 2} as vertex 4
    // moves down. Vertex 1 keeps its exact position rather than taking an average with 3.
    auto merged = mergeVertices(soup, identity(6), MergeMode::byDistance, 0.0001);
    ASSERT_TRUE(merged.ok());
    EXPECT_EQ(*merged, Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}));
    // closer than the gap: only the exact duplicate joins
    auto exact = mergeVertices(soup, identity(6), MergeMode::byDistance, 0);
    ASSERT_TRUE(exact.ok());
    EXPECT_EQ(*exact, Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0.00005f, 0}, {1, 1, 0}}, {{0, 1, 2}, {3, 4, 2}}));
}

TEST(MergeModes, NamesRoundTrip) {
    for (MergeMode mode : {MergeMode::atCenter, MergeMode::atFirst, MergeMode::byDistance})
        EXPECT_EQ(mergeModeFromName(mergeModeName(mode)), mode);
    // The round trip alone would pass with any distinct names, so one spelling is pinned here; the
    // lookup is case-sensitive and gives no value for an unknown name.
    EXPECT_EQ(mergeModeName(MergeMode::byDistance), "byDistance");
    EXPECT_EQ(mergeModeFromName("bydistance"), std::nullopt);
}

}  // namespace
}  // namespace glyptane
