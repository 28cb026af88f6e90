/*
 * Runs the arrangement boolean on shapes whose volumes and areas can be worked out by hand, and
 * compares its results with those numbers. Some tests go through the whole operation and check
 * that the resulting mesh is closed and has the right volume. Others call the stage that selects
 * triangles, or the one that snaps vertices, directly on triangle soups, so that a failure points
 * to that stage. Each test builds its own shapes, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "geometry/boolean/ArrangementBoolean.h"
#include "geometry/boolean/tests/BooleanTestUtil.h"

namespace glyptane {
namespace {

using namespace glyptane::testing;

// The null callback means nobody listens to progress and nothing can cancel the run.
BooleanOutcome arrange(BooleanOp op, const Mesh& a, const Mesh& b, Vec3d offset = {}) {
    return ArrangementBoolean::run(op, a, b, offset, ProgressRange(nullptr, 0, 1));
}

double triangleArea(const ArrangementBoolean::Kept& kept, size_t i) {
    const auto& t = kept.triangles[i];
    const Vec3d a = kept.points[size_t(t[0])], b = kept.points[size_t(t[1])], c = kept.points[size_t(t[2])];
    return length(cross(b - a, c - a)) / 2;
}

TEST(ArrangementBoolean, DisjointShapesAreKeptWholeOrLeaveNothing) {
    // The cube spans -10 to 10 and the moved sphere starts near x = 40, so no triangle of one
    // comes near the other.
    const Mesh cube = primitive(PrimitiveKind::cube, {20, 20, 20});
    const Mesh sphere =
        primitive(PrimitiveKind::sphere, {20, 20, 20}, 16, 8).transformed(Mat4::translation({50, 0, 0}));
    const double vc = cube.signedVolume(), vs = sphere.signedVolume();

    BooleanOutcome both = arrange(BooleanOp::unite, cube, sphere);
    ASSERT_TRUE(std::holds_alternative<Mesh>(both));
    EXPECT_EQ(watertightProblem(std::get<Mesh>(both)), "");
    // No triangle needs cutting, so the union has exactly the triangles of both inputs.
    EXPECT_EQ(std::get<Mesh>(both).faceCount(), cube.triangleCount() + sphere.triangleCount());
    EXPECT_NEAR(std::get<Mesh>(both).signedVolume(), vc + vs, 1e-6 * (vc + vs));

    BooleanOutcome first = arrange(BooleanOp::difference, cube, sphere);
    ASSERT_TRUE(std::holds_alternative<Mesh>(first));
    // Two triangles for each of the six sides, and 20 * 20 * 20 = 8000.
    EXPECT_EQ(std::get<Mesh>(first).faceCount(), 12u);
    EXPECT_DOUBLE_EQ(std::get<Mesh>(first).signedVolume(), 8000.0);

    // An intersection without volume is reported as an error, not as a mesh without faces.
    EXPECT_EQ(arrange(BooleanOp::intersect, cube, sphere), BooleanOutcome(MeshBooleanError::emptyResult()));
}

TEST(ArrangementBoolean, CoplanarUnionKeepsTheFirstShapesFacesWhereTheyOverlap) {
    // two 20 mm cubes on the same plane, the second moved by (10, 5): their tops (z = 10) overlap
    // over x in [0, 10], y in [-5, 10] (150 mm^2), and so do their bottoms
    const Mesh a = primitive(PrimitiveKind::cube, {20, 20, 20});
    const Mesh b = a.transformed(Mat4::translation({10, 5, 0}));
    TriangleSoup sa = TriangleSoup::build(a), sb = TriangleSoup::build(b);
    ProgressRange progress(nullptr, 0, 1);
    ArrangementBoolean::KeptOutcome outcome = ArrangementBoolean::keptTriangles(BooleanOp::unite, sa, sb, progress);
    ASSERT_TRUE(std::holds_alternative<ArrangementBoolean::Kept>(outcome));
    const auto& kept = std::get<ArrangementBoolean::Kept>(outcome);
    double capArea[2][2] = {};  // [first/second][bottom/top]
    for (size_t i = 0; i < kept.triangles.size(); ++i) {
        // A triangle belongs to a cap only if all three corners lie exactly on its plane; the
        // comparison has no tolerance, so these coordinates must come through unchanged.
        bool top = true, bottom = true;
        Vec3d c;
        for (int32_t v : kept.triangles[i]) {
            const Vec3d p = kept.points[size_t(v)];
            top = top && p.z == 10;
            bottom = bottom && p.z == -10;
            c += p / 3.0;
        }
        if (!top && !bottom) continue;
        // The first shape's triangles come first in the list, firstCount of them, followed by the
        // second's.
        const bool fromFirst = i < kept.firstCount;
        capArea[fromFirst ? 0 : 1][top ? 1 : 0] += triangleArea(kept, i);
        if (!fromFirst) {
            // The second cap starts at x = 0 and y = -5, already inside the first, so a centroid
            // below 10 on both axes lies in the overlap.
            EXPECT_FALSE(c.x < 10 && c.y < 10) << "a piece of the second cube's cap inside the first's";
        }
    }
    for (int cap = 0; cap < 2; ++cap) {
        EXPECT_NEAR(capArea[0][cap], 400, 1e-9);        // all of the first cube's caps
        EXPECT_NEAR(capArea[1][cap], 400 - 150, 1e-9);  // the second's outside the overlap
    }

    BooleanOutcome out = arrange(BooleanOp::unite, a, b);
    ASSERT_TRUE(std::holds_alternative<Mesh>(out));
    const Mesh& m = std::get<Mesh>(out);
    EXPECT_EQ(watertightProblem(m), "");
    EXPECT_NEAR(m.signedVolume(), 8000 + 8000 - 20 * 10 * 15, 1e-6);
    double topArea = 0;
    // Half the length of a Newell normal is the face's area. The tops cover 400 + 250 = 650;
    // keeping the overlap twice would give 800.
    for (size_t f = 0; f < m.faceCount(); ++f)
        if (m.faceNormal(f).z > 0.999f) topArea += length(m.faceNewellNormal(f)) / 2;
    EXPECT_NEAR(topArea, 650, 1e-6);  // no doubled faces in the overlap
}

TEST(ArrangementBoolean, TheOffsetMovesTheSecondShape) {
    const Mesh cube = primitive(PrimitiveKind::cube, {20, 20, 20});
    // The same mesh serves as both operands, so only the offset separates them: the union is 30 *
    // 20 * 20 = 12000, against 8000 if it were ignored.
    BooleanOutcome out = arrange(BooleanOp::unite, cube, cube, {10, 0, 0});
    ASSERT_TRUE(std::holds_alternative<Mesh>(out));
    EXPECT_EQ(watertightProblem(std::get<Mesh>(out)), "");
    EXPECT_NEAR(std::get<Mesh>(out).signedVolume(), 12000, 1e-6);
}

// Vertices of the second shape near vertices of the first, across the snapping cells' borders (a cell
// is twice the snap distance wide, so the nearest vertex may lie in any neighbouring cell) and along
// every axis: within the distance they land on the first shape's vertex, beyond it they stay.
TEST(ArrangementBoolean, SnapsAcrossCellBordersWithinTheDistanceOnly) {
    const double d = ArrangementBoolean::kSnapDistance, cell = 2 * d;
    struct Case {
        Vec3d first, offset;
        bool snaps;
    };
    const Vec3d border{7 * cell, -3 * cell, 11 * cell};  // a corner shared by eight cells
    // In each case the offset carries the vertex over a cell border. The diagonal ones show that
    // the distance is Euclidean: 0.5 d on each axis is about 0.87 d in all and snaps, while 0.6 d
    // on each axis is about 1.04 d and must not, although no single axis exceeds d.
    const Case cases[] = {
        {border - Vec3d{0.1 * d, 0, 0}, {0.8 * d, 0, 0}, true},
        {border + Vec3d{0, 0.1 * d, 0}, {0, -0.8 * d, 0}, true},
        {border - Vec3d{0, 0, 0.1 * d}, {0, 0, 0.8 * d}, true},
        {border - Vec3d{0.05 * d, 0.05 * d, 0.05 * d}, {0.5 * d, 0.5 * d, 0.5 * d}, true},
        {border + Vec3d{0.05 * d, 0.05 * d, 0.05 * d}, {-0.5 * d, -0.5 * d, -0.5 * d}, true},
        {border - Vec3d{0.1 * d, 0, 0}, {1.05 * d, 0, 0}, false},
        {border - Vec3d{0.05 * d, 0.05 * d, 0.05 * d}, {0.6 * d, 0.6 * d, 0.6 * d}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset.x << " " << c.offset.y << " " << c.offset.z);
        TriangleSoup first, second;
        // The remaining corners of the two triangles are at least one unit from the other
        // triangle's corners, so only the pair at index 0 is close enough to snap.
        first.positions = {c.first, c.first + Vec3d{1, 0, 0}, c.first + Vec3d{0, 1, 0}};
        first.triangles = {{0, 1, 2}};
        // Positions and triangles were filled in by hand, so the normals, boxes and tree have to
        // be computed before the soup is used.
        first.rebuild();
        second.positions = {c.first + c.offset, c.first + Vec3d{0, 0, 1}, c.first + Vec3d{0, 1, 1}};
        second.triangles = {{0, 1, 2}};
        second.rebuild();
        ArrangementBoolean::snapOnto(first, second);
        if (c.snaps)
            EXPECT_EQ(second.positions[0], c.first);
        else
            EXPECT_EQ(second.positions[0], c.first + c.offset);
        EXPECT_EQ(second.positions[1], (c.first + Vec3d{0, 0, 1}));
    }
}

TEST(ArrangementBoolean, ReportsProgressWithinItsRangeAndStopsWhenAsked) {
    const Mesh cube = primitive(PrimitiveKind::cube, {20, 20, 20});
    // With radius 12 the sphere pokes through the cube's sides, 10 from the centre, but not its
    // corners, about 17.3 away, so the surfaces really cross.
    const Mesh sphere = primitive(PrimitiveKind::sphere, {24, 24, 24}, 16, 8);
    std::vector<double> reports;
    BooleanProgress record = [&](double f) {
        reports.push_back(f);
        return true;
    };
    BooleanOutcome out =
        ArrangementBoolean::run(BooleanOp::difference, cube, sphere, {}, ProgressRange(&record, 0.2, 0.6));
    ASSERT_TRUE(std::holds_alternative<Mesh>(out));
    ASSERT_GE(reports.size(), 6u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_GE(reports.front(), 0.2);
    EXPECT_DOUBLE_EQ(reports.back(), 0.6);
    // Cancels once at every report of the full run, which relies on each run reporting at the same
    // points.
    for (size_t stopAt = 0; stopAt < reports.size(); ++stopAt) {
        size_t calls = 0;
        // Returning false asks for the stop. With stopAt = 2 the first two calls return true and
        // the third false, leaving calls at 3.
        BooleanProgress stop = [&](double) { return calls++ < stopAt; };
        EXPECT_EQ(ArrangementBoolean::run(BooleanOp::difference, cube, sphere, {}, ProgressRange(&stop, 0.2, 0.6)),
                  BooleanOutcome(BooleanCancelled{}))
            << "stopping at report " << stopAt;
        EXPECT_EQ(calls, stopAt + 1) << "nothing is reported after the stop";
    }
}

}  // namespace
}  // namespace glyptane
