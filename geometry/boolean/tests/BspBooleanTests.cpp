/*
 * Runs the BSP boolean on solids whose results are known beforehand, then checks the tree beneath
 * it. The first three tests go through one helper that returns a BooleanOutcome, which holds a
 * mesh, an error or a cancellation. Meshes are judged by watertightness and signed volume, the
 * other outcomes by equality. The last test drives CSGTree directly and reads node order and cost
 * from the tree and from the budget object it was given.
 */
#include <gtest/gtest.h>

#include "geometry/boolean/BspBoolean.h"
#include "geometry/boolean/tests/BooleanTestUtil.h"

namespace glyptane {
namespace {

using namespace glyptane::testing;

BooleanOutcome bsp(BooleanOp op, const Mesh& a, const Mesh& b, long long budget = CSGBudget{}.limit,
                   const BooleanProgress* progress = nullptr) {
    // 1234 is not the meshes' real triangle count; it is a recognisable number that the tooComplex
    // check below expects to get back unchanged.
    return bspBoolean(op, a, b, 1234, ProgressRange(progress, 0, 1), budget);
}

TEST(BspBoolean, BoxesGiveExactWatertightResults) {
    const Mesh a = primitive(PrimitiveKind::cube, {20, 20, 20});
    const Mesh b = a.transformed(Mat4::translation({10, 10, 10}));
    // Shifting by (10, 5, 0) leaves the top and bottom faces in shared planes. The overlap is 10 x
    // 15 x 20 = 3000, so the union is 8000 + 8000 - 3000 = 13000 and the difference 8000 - 3000 =
    // 5000.
    const Mesh coplanar = a.transformed(Mat4::translation({10, 5, 0}));
    struct Case {
        const char* name;
        BooleanOp op;
        // A reference, so the meshes must outlive the table; both are locals of this test.
        const Mesh& second;
        double volume;
    };
    const Case cases[] = {
        {"union", BooleanOp::unite, b, 15000},
        {"difference", BooleanOp::difference, b, 7000},
        {"intersect", BooleanOp::intersect, b, 1000},
        {"coplanar union", BooleanOp::unite, coplanar, 13000},
        {"coplanar difference", BooleanOp::difference, coplanar, 5000},
        {"coplanar intersect", BooleanOp::intersect, coplanar, 3000},
    };
    for (const auto& c : cases) {
        BooleanOutcome out = bsp(c.op, a, c.second);
        // Must stop the test here, since std::get on an outcome without a mesh throws.
        ASSERT_TRUE(std::holds_alternative<Mesh>(out)) << c.name;
        EXPECT_EQ(watertightProblem(std::get<Mesh>(out)), "") << c.name;
        EXPECT_NEAR(std::get<Mesh>(out).signedVolume(), c.volume, 1e-3) << c.name;
    }
}

TEST(BspBoolean, TwoBallsStayWithinTheirInnerAndOuterSpheres) {
    // polyhedral balls lie between the ball touching their faces and the ball through their vertices,
    // so the exact volumes for those radii bound the results
    const Mesh a = primitive(PrimitiveKind::sphere, {20, 20, 20}, 16, 8);
    const Vec3d shift{7, 3, 2};
    const Mesh b = primitive(PrimitiveKind::sphere, {16, 16, 16}, 12, 6).transformed(Mat4::translation(shift));
    const auto [ra0, ra1] = innerOuterRadius(a, {});
    // The centre passed has to match the translation given to b, because the radii are measured
    // from it.
    const auto [rb0, rb1] = innerOuterRadius(b, shift);
    const double d = length(shift);
    struct Case {
        BooleanOp op;
        double lo, hi;
    };
    // The difference pairs opposite radii: its lower bound takes b's outer ball from a's inner
    // one, its upper bound b's inner ball from a's outer one.
    const Case cases[] = {
        {BooleanOp::intersect, lensVolume(ra0, rb0, d), lensVolume(ra1, rb1, d)},
        {BooleanOp::unite, ballVolume(ra0) + ballVolume(rb0) - lensVolume(ra0, rb0, d),
         ballVolume(ra1) + ballVolume(rb1) - lensVolume(ra1, rb1, d)},
        {BooleanOp::difference, ballVolume(ra0) - lensVolume(ra0, rb1, d), ballVolume(ra1) - lensVolume(ra1, rb0, d)},
    };
    for (const auto& c : cases) {
        BooleanOutcome out = bsp(c.op, a, b);
        ASSERT_TRUE(std::holds_alternative<Mesh>(out)) << booleanOpName(c.op);
        const Mesh& m = std::get<Mesh>(out);
        EXPECT_EQ(watertightProblem(m), "") << booleanOpName(c.op);
        EXPECT_GT(m.signedVolume(), c.lo) << booleanOpName(c.op);
        EXPECT_LT(m.signedVolume(), c.hi) << booleanOpName(c.op);
    }
}

TEST(BspBoolean, FailuresAndCancellation) {
    const Mesh a = primitive(PrimitiveKind::cube, {20, 20, 20});
    const Mesh far = a.transformed(Mat4::translation({50, 0, 0}));
    const Mesh near = a.transformed(Mat4::translation({5, 5, 5}));
    EXPECT_EQ(bsp(BooleanOp::intersect, a, far), BooleanOutcome(MeshBooleanError::emptyResult()));
    EXPECT_EQ(bsp(BooleanOp::difference, a, a), BooleanOutcome(MeshBooleanError::emptyResult()));
    // out of budget: too complex, with the triangle count the caller gave
    EXPECT_EQ(bsp(BooleanOp::unite, a, near, 50), BooleanOutcome(MeshBooleanError::tooComplex(1234)));
    // Returning false asks for a stop; the default limit is passed with it so that the small
    // budget above plays no part.
    BooleanProgress stop = [](double) { return false; };
    EXPECT_EQ(bsp(BooleanOp::unite, a, near, CSGBudget{}.limit, &stop), BooleanOutcome(BooleanCancelled{}));
}

TEST(BspBoolean, TreeListsEachNodeBeforeItsBackThenItsFrontSubtree) {
    // three parallel squares: z = 0 becomes the root's plane, z = 1 lies in front of it, z = -1 behind
    auto square = [](double z) {
        // The corners run counterclockwise seen from +z, matching the normal, and the plane's w
        // equals z because the normal is (0, 0, 1).
        return CSGPolygon{{{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}}, {{0, 0, 1}, z}};
    };
    CSGBudget budget;
    ProgressRange progress(nullptr, 0, 1);
    CSGTree tree(budget, progress);
    ASSERT_EQ(tree.build({square(0), square(1), square(-1)}), CSGTree::Status::ok);
    std::vector<CSGPolygon> all = tree.allPolygons();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].plane.w, 0);
    EXPECT_EQ(all[1].plane.w, -1);
    EXPECT_EQ(all[2].plane.w, 1);
    EXPECT_EQ(budget.used, 3 + 1 + 1);  // the root's list, then each child's

    // clipping keeps what lies in front of every plane: only z = 1 survives the three-layer tree
    std::vector<CSGPolygon> clipped;
    // The square at 0.5 is in front of the root but behind z = 1, and the one at -2 is behind both
    // z = 0 and z = -1, so both are dropped; the one at 2 is in front of all three.
    ASSERT_EQ(tree.clipPolygons({square(0.5), square(2), square(-2)}, clipped), CSGTree::Status::ok);
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_EQ(clipped[0].vertices[0].z, 2);
}

}  // namespace
}  // namespace glyptane
