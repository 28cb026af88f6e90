#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/boolean/ExactPredicates.h"
#include "geometry/boolean/Perturbation.h"
#include "geometry/boolean/tests/BooleanTestUtil.h"

namespace glyptane {
namespace {

using exact::Expansion;
using namespace glyptane::testing;

TEST(ExactPredicates, ExpansionsKeepEveryBit) {
    const double tiny = 0x1.0p-60, huge = 0x1.0p60;
    // (huge + tiny) - huge is tiny, which plain doubles lose
    EXPECT_EQ(((Expansion(huge) + Expansion(tiny)) - Expansion(huge)).estimate(), tiny);
    // (1 + 2^-52)^2 - 1 - 2^-51 = 2^-104
    const double a = 1 + 0x1.0p-52;
    const Expansion square = Expansion(a) * Expansion(a) - Expansion(1.0) - Expansion(0x1.0p-51);
    EXPECT_EQ(square.estimate(), 0x1.0p-104);
    EXPECT_EQ(Expansion::product(a, a).terms().size(), 2u);
    EXPECT_EQ((Expansion::difference(0.1, 0.1)).sign(), 0);
    EXPECT_EQ((-Expansion::difference(0.1, 0.3)).sign(), 1);
}

// Sums of more terms than an expansion holds in place (16) move to the heap without losing one. The
// parts are powers of two 60 binary places apart, so none can merge with another.
TEST(ExactPredicates, LongExpansionsKeepEveryTerm) {
    for (int count : {15, 16, 17, 27}) {
        SCOPED_TRACE(count);
        Expansion sum;
        std::vector<double> parts;
        for (int k = 0; k < count; ++k) parts.push_back(std::ldexp(k % 2 ? -1.0 : 1.0, 600 - 60 * k));
        for (double p : parts) sum = sum + Expansion(p);
        EXPECT_EQ(sum.terms().size(), size_t(count));
        EXPECT_EQ(sum.sign(), 1);
        Expansion rest = sum;
        for (size_t k = 0; k + 1 < parts.size(); ++k) rest = rest - Expansion(parts[k]);
        EXPECT_EQ(rest.terms().size(), 1u);
        EXPECT_EQ(rest.estimate(), parts.back());
        EXPECT_EQ((sum * Expansion(2.0) - sum - sum).sign(), 0);
    }
}

TEST(ExactPredicates, OrientationIsExactOnAndBesideAPlaneFarFromTheOrigin) {
    // three points of the plane x + y + z = 3e5, 100 m from the origin and 30 m apart, and points on
    // it and one unit in the last place above and below it: the floating-point determinant's error
    // bound is far larger than the gap, so the exact evaluation decides
    const Vec3d a{1e5, 1e5, 1e5}, b = a + Vec3d{3e4, -1e4, -2e4}, c = a + Vec3d{-1e4, 2.5e4, -1.5e4};
    const Vec3d on = a + Vec3d{2e4, 1.5e4, -3.5e4};
    const double z = on.z;
    struct Case {
        const char* name;
        Vec3d d;
        int sign;
    };
    const Case cases[] = {
        {"on the plane", on, 0},
        {"one ulp above", {on.x, on.y, std::nextafter(z, 1e300)}, 1},
        {"one ulp below", {on.x, on.y, std::nextafter(z, -1e300)}, -1},
        {"a corner", b, 0},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(exact::orient3d(a, b, c, t.d), t.sign) << t.name;
        // swapping two points turns the sign
        EXPECT_EQ(exact::orient3d(b, a, c, t.d), -t.sign) << t.name;
    }
}

// A triangle of integer corners in a small grid, so that ties (points on planes, edges through edges,
// coplanar triangles) are common.
std::array<Vec3d, 3> gridTriangle(Random& r) {
    std::array<Vec3d, 3> t;
    do {
        for (Vec3d& p : t) p = {double(r.integer(0, 3)), double(r.integer(0, 3)), double(r.integer(0, 2))};
    } while (length(cross(t[1] - t[0], t[2] - t[0])) == 0);
    return t;
}

TEST(Perturbation, TwoTrianglesAlwaysMeetAtNoneOrTwoCrossings) {
    // whatever ties the grid makes, the displaced triangles are in general position: of the six
    // edge-triangle tests exactly zero or two succeed, and one of the two goes into the other solid
    // along the segment's direction while the other comes out
    Random r(7);
    int crossingPairs = 0;
    for (int i = 0; i < 4000; ++i) {
        const auto T = gridTriangle(r), K = gridTriangle(r);
        const Vec3d outward = normalizedOrZero(cross(T[1] - T[0], T[2] - T[0]) + Vec3d{0.1, 0.2, 0.3});
        const bool union_ = i % 2 == 0;
        PerturbedPoint t[3], k[3];
        for (int j = 0; j < 3; ++j) {
            t[j] = {T[size_t(j)], outward * (union_ ? 1.0 : -1.0) + Vec3d{0.01 * j, 0, 0}, false};
            k[j] = {K[size_t(j)], {}, true};
        }
        int crossings = 0;
        for (int j = 0; j < 3; ++j) {
            const PerturbedPoint &p = t[j], &q = t[(j + 1) % 3];
            const Orientation sp = perturbedOrient(k[0], k[1], k[2], p), sq = perturbedOrient(k[0], k[1], k[2], q);
            ASSERT_NE(sp.sign, 0);
            crossings += segmentCrossesTriangle(p, q, sp, sq, k[0], k[1], k[2]);
            const PerturbedPoint &a = k[j], &b = k[(j + 1) % 3];
            const Orientation sa = perturbedOrient(t[0], t[1], t[2], a), sb = perturbedOrient(t[0], t[1], t[2], b);
            ASSERT_NE(sa.sign, 0);
            crossings += segmentCrossesTriangle(a, b, sa, sb, t[0], t[1], t[2]);
        }
        EXPECT_TRUE(crossings == 0 || crossings == 2) << "case " << i << ": " << crossings << " crossings";
        crossingPairs += crossings == 2;
    }
    EXPECT_GT(crossingPairs, 400);  // the grid makes plenty of crossing pairs, ties included
}

TEST(Perturbation, FacesOnEachOtherFollowTheFirstShapesDisplacement) {
    // the second shape's corner lies exactly in the first shape's triangle; the first shape moves out
    // (a union) or in (otherwise) along its normal, which decides the side
    const Vec3d n{0, 0, 1};
    const PerturbedPoint grow[3] = {{{0, 0, 0}, n, false}, {{10, 0, 0}, n, false}, {{0, 10, 0}, n, false}};
    const PerturbedPoint shrink[3] = {{{0, 0, 0}, -n, false}, {{10, 0, 0}, -n, false}, {{0, 10, 0}, -n, false}};
    const PerturbedPoint k{{2, 2, 0}, {}, true};
    EXPECT_EQ(perturbedOrient(grow[0], grow[1], grow[2], k).sign, -1) << "behind the grown face: inside";
    EXPECT_EQ(perturbedOrient(shrink[0], shrink[1], shrink[2], k).sign, 1) << "in front of the shrunk face";
    EXPECT_EQ(perturbedOrient(grow[0], grow[1], grow[2], k).order, 1);
    // a corner of the first shape on the second's face: the same rule seen from the other side
    const PerturbedPoint face[3] = {{{0, 0, 0}, {}, true}, {{10, 0, 0}, {}, true}, {{0, 10, 0}, {}, true}};
    EXPECT_EQ(perturbedOrient(face[0], face[1], face[2], {{2, 2, 0}, n, false}).sign, 1);
    EXPECT_EQ(perturbedOrient(face[0], face[1], face[2], {{2, 2, 0}, -n, false}).sign, -1);
    // with no first-order displacement the second shape's own shift decides, and never leaves a tie
    EXPECT_NE(perturbedOrient(face[0], face[1], face[2], {{2, 2, 0}, {}, false}).sign, 0);
}

}  // namespace
}  // namespace glyptane
