#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "geometry/boolean/ArrangementBoolean.h"
#include "geometry/boolean/MeshBoolean.h"
#include "geometry/boolean/MeshRepair.h"
#include "geometry/boolean/tests/BooleanTestUtil.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using namespace glyptane::testing;

constexpr BooleanOp kOps[] = {BooleanOp::unite, BooleanOp::difference, BooleanOp::intersect};

double pick(const VolumeEstimate& e, BooleanOp op, bool sigma) {
    switch (op) {
        case BooleanOp::unite: return sigma ? e.sigmaUnite : e.unite;
        case BooleanOp::difference: return sigma ? e.sigmaDifference : e.difference;
        case BooleanOp::intersect: return sigma ? e.sigmaIntersect : e.intersect;
    }
    return 0;
}

// Relative slack of the volume identities: welding and sliver removal move vertices by at most 1e-4 mm.
constexpr double kWeldSlack = 1e-4;

TEST(MeshBoolean, NamedCasesAreWatertightWithTheExpectedVolume) {
    struct Case {
        const char* name;
        BooleanOp op;
        Mesh first, second;
    };
    const Case cases[] = {
        // the sphere (26 mm) leaves the cube's eight corners
        {"small cube - sphere", BooleanOp::difference, primitive(PrimitiveKind::cube, {20, 20, 20}),
         primitive(PrimitiveKind::sphere, {26, 26, 26}, 32, 16)},
        {"cube + cube (coplanar)", BooleanOp::unite, primitive(PrimitiveKind::cube, {20, 20, 20}),
         primitive(PrimitiveKind::cube, {20, 20, 20}).transformed(Mat4::translation({10, 5, 0}))},
        // a hole through the sphere
        {"medium sphere - cylinder", BooleanOp::difference, primitive(PrimitiveKind::sphere, {30, 30, 30}, 32, 16),
         primitive(PrimitiveKind::cylinder, {10, 10, 40}, 24, 1)},
        {"big sphere - cylinder", BooleanOp::difference, primitive(PrimitiveKind::sphere, {60, 60, 60}, 64, 32),
         primitive(PrimitiveKind::cylinder, {20, 20, 80}, 48, 1)
             .transformed(rotationTranslation({1, 0.3, 0}, 1.1, {3, 2, 1}))},
        {"big sphere + torus", BooleanOp::unite, primitive(PrimitiveKind::sphere, {40, 40, 40}, 64, 32),
         primitive(PrimitiveKind::torus, {60, 60, 12}, 48, 24).transformed(Mat4::translation({0, 0, 8}))},
    };
    for (const auto& c : cases) {
        BooleanOutcome out = MeshBoolean::compute(c.op, c.first, c.second);
        ASSERT_TRUE(std::holds_alternative<Mesh>(out)) << c.name;
        const Mesh& m = std::get<Mesh>(out);
        EXPECT_EQ(watertightProblem(m), "") << c.name;
        const VolumeEstimate e = estimateVolumes(c.first, c.second, 200000, 11);
        EXPECT_NEAR(m.signedVolume(), pick(e, c.op, false), 5 * pick(e, c.op, true)) << c.name;
        // the main method alone gets these right, without the retries or the BSP method
        BooleanOutcome direct =
            ArrangementBoolean::run(c.op, MeshBoolean::repairInput(c.first), MeshBoolean::repairInput(c.second), {},
                                    ProgressRange(nullptr, 0, 1));
        ASSERT_TRUE(std::holds_alternative<Mesh>(direct)) << c.name;
        EXPECT_TRUE(meshrepair::hasPairedEdges(std::get<Mesh>(direct))) << c.name;
    }
}

TEST(MeshBoolean, TwoBallsStayWithinTheLensVolumesOfTheirInnerAndOuterSpheres) {
    // a polyhedral ball lies between the ball touching its faces and the ball through its vertices
    const Mesh a = primitive(PrimitiveKind::sphere, {20, 20, 20}, 48, 24);
    const Vec3d shift{6, -4, 3};
    const Mesh b =
        primitive(PrimitiveKind::sphere, {18, 18, 18}, 40, 20).transformed(rotationTranslation({1, 2, 3}, 0.4, shift));
    const auto [ra0, ra1] = innerOuterRadius(a, {});
    const auto [rb0, rb1] = innerOuterRadius(b, shift);
    const double d = length(shift);
    struct Case {
        BooleanOp op;
        double lo, hi;
    };
    const Case cases[] = {
        {BooleanOp::intersect, lensVolume(ra0, rb0, d), lensVolume(ra1, rb1, d)},
        {BooleanOp::unite, ballVolume(ra0) + ballVolume(rb0) - lensVolume(ra0, rb0, d),
         ballVolume(ra1) + ballVolume(rb1) - lensVolume(ra1, rb1, d)},
        {BooleanOp::difference, ballVolume(ra0) - lensVolume(ra0, rb1, d), ballVolume(ra1) - lensVolume(ra1, rb0, d)},
    };
    for (const auto& c : cases) {
        BooleanOutcome out = MeshBoolean::compute(c.op, a, b);
        ASSERT_TRUE(std::holds_alternative<Mesh>(out)) << booleanOpName(c.op);
        const Mesh& m = std::get<Mesh>(out);
        EXPECT_EQ(watertightProblem(m), "") << booleanOpName(c.op);
        EXPECT_GT(m.signedVolume(), c.lo) << booleanOpName(c.op);
        EXPECT_LT(m.signedVolume(), c.hi) << booleanOpName(c.op);
    }
}

// A primitive of random kind, size (8 to 30 mm), segments and rings, turned about a random axis and
// moved up to 6 mm from the origin.
Mesh randomPrimitive(Random& r) {
    const PrimitiveKind kinds[] = {PrimitiveKind::cube, PrimitiveKind::sphere, PrimitiveKind::cylinder,
                                   PrimitiveKind::cone, PrimitiveKind::torus};
    const PrimitiveKind kind = kinds[r.integer(0, 4)];
    Vec3 size{float(r.uniform(8, 30)), float(r.uniform(8, 30)), float(r.uniform(8, 30))};
    if (kind == PrimitiveKind::torus) size.z = float(r.uniform(0.15, 0.45) * std::min(size.x, size.y));
    const Mesh m = primitive(kind, size, r.integer(6, 28), r.integer(3, 14));
    const Vec3d axis{r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1)};
    return m.transformed(
        rotationTranslation(axis, r.uniform(0, 6.28), {r.uniform(-6, 6), r.uniform(-6, 6), r.uniform(-6, 6)}));
}

// Random pairs that overlap enough for every operation to leave something (intersection at least 5 %
// of the smaller shape, difference at least 5 % of the first, by the estimate). Every result must be
// watertight without degenerate triangles and have the estimated volume (within 5 standard errors of
// 20,000 samples); union plus intersection must equal the two volumes, and difference the first
// minus the intersection (within the weld tolerance's effect).
void checkRandomPairs(uint64_t seed, int pairCount) {
    Random r(seed);
    int pairs = 0;
    while (pairs < pairCount) {
        const Mesh a = randomPrimitive(r), b = randomPrimitive(r);
        const VolumeEstimate e = estimateVolumes(a, b, 20000, r.next());
        const double va = a.signedVolume(), vb = b.signedVolume();
        if (e.intersect < 0.05 * std::min(va, vb) || e.difference < 0.05 * va) continue;
        ++pairs;
        double volume[3] = {};
        for (BooleanOp op : kOps) {
            BooleanOutcome out = MeshBoolean::compute(op, a, b);
            ASSERT_TRUE(std::holds_alternative<Mesh>(out)) << "pair " << pairs << " " << booleanOpName(op);
            const Mesh& m = std::get<Mesh>(out);
            EXPECT_EQ(watertightProblem(m), "") << "pair " << pairs << " " << booleanOpName(op);
            volume[int(op)] = m.signedVolume();
            EXPECT_NEAR(volume[int(op)], pick(e, op, false), 5 * pick(e, op, true))
                << "pair " << pairs << " " << booleanOpName(op);
        }
        EXPECT_NEAR(volume[0] + volume[2], va + vb, kWeldSlack * (va + vb)) << "pair " << pairs;
        EXPECT_NEAR(volume[1] + volume[2], va, kWeldSlack * (va + vb)) << "pair " << pairs;
    }
}

TEST(MeshBoolean, RandomOverlappingPrimitivePairs) {
    checkRandomPairs(2024, 300);
}

#if !defined(__wasi__)
// The same checks over many more pairs; native builds only, to keep the wasm test run short.
TEST(MeshBoolean, RandomOverlappingPrimitivePairsLargeSweepNativeOnly) {
    checkRandomPairs(77, 1000);
}
#endif

TEST(MeshBoolean, DisjointAndCoveringShapes) {
    const Mesh cube = primitive(PrimitiveKind::cube, {20, 20, 20});
    const Mesh far = primitive(PrimitiveKind::sphere, {20, 20, 20}, 24, 12).transformed(Mat4::translation({40, 0, 0}));
    const Mesh cover = primitive(PrimitiveKind::sphere, {40, 40, 40}, 24, 12);
    const double vf = far.signedVolume();

    BooleanOutcome both = MeshBoolean::compute(BooleanOp::unite, cube, far);
    ASSERT_TRUE(std::holds_alternative<Mesh>(both));
    EXPECT_EQ(watertightProblem(std::get<Mesh>(both)), "");
    EXPECT_EQ(std::get<Mesh>(both).faceCount(), 12 + far.triangleCount());
    EXPECT_NEAR(std::get<Mesh>(both).signedVolume(), 8000 + vf, 1e-6 * (8000 + vf));

    BooleanOutcome same = MeshBoolean::compute(BooleanOp::difference, cube, far);
    ASSERT_TRUE(std::holds_alternative<Mesh>(same));
    EXPECT_DOUBLE_EQ(std::get<Mesh>(same).signedVolume(), 8000.0);

    EXPECT_EQ(MeshBoolean::compute(BooleanOp::intersect, cube, far), BooleanOutcome(MeshBooleanError::emptyResult()));
    EXPECT_EQ(MeshBoolean::compute(BooleanOp::difference, cube, cover),
              BooleanOutcome(MeshBooleanError::emptyResult()));
    EXPECT_EQ(MeshBoolean::compute(BooleanOp::difference, cube, cube), BooleanOutcome(MeshBooleanError::emptyResult()));
}

TEST(MeshBoolean, ShapesWithHolesAreRefusedFirstShapeFirst) {
    const Mesh closed = box();
    const Mesh holed = closed.withFaces({{0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
    std::vector<Vec3> broken = closed.positions();
    broken[6] = {std::nanf(""), 10, 10};
    const Mesh notFinite = closed.withPositions(broken);
    struct Case {
        const char* name;
        const Mesh &first, &second;
        BooleanShape shape;
    };
    const Case cases[] = {
        {"first has a hole", holed, closed, BooleanShape::first},
        {"second has a hole", closed, holed, BooleanShape::second},
        {"both have holes", holed, holed, BooleanShape::first},
        {"second has a broken vertex", closed, notFinite, BooleanShape::second},
    };
    for (const auto& c : cases)
        for (BooleanOp op : kOps)
            EXPECT_EQ(MeshBoolean::compute(op, c.first, c.second), BooleanOutcome(MeshBooleanError::notClosed(c.shape)))
                << c.name;
    EXPECT_EQ(MeshBooleanError::notClosed(BooleanShape::first).which(), "The first shape");
    EXPECT_EQ(MeshBooleanError::notClosed(BooleanShape::second).which(), "The second shape");
}

// One polygon of n + 2 corners: n fan triangles, and open.
Mesh polygonOfTriangles(int n) {
    std::vector<Vec3> p;
    std::vector<VertexIndex> corners;
    for (int i = 0; i < n + 2; ++i) {
        const double a = 6.283185307179586 * i / (n + 2);
        p.push_back({float(10 * std::cos(a)), float(10 * std::sin(a)), 0});
        corners.push_back(i);
    }
    FaceList faces;
    faces.push_back(Face(corners.data(), corners.size()));
    return Mesh(p, faces);
}

TEST(MeshBoolean, TooManyTrianglesAreRefusedBeforeAnyRepair) {
    const Mesh big = polygonOfTriangles(30001), other = polygonOfTriangles(30000);
    EXPECT_EQ(MeshBoolean::compute(BooleanOp::unite, big, other), BooleanOutcome(MeshBooleanError::tooComplex(60001)));
    // 60,000 is allowed: these two open shapes then fail the watertightness test
    EXPECT_EQ(MeshBoolean::compute(BooleanOp::unite, other, other),
              BooleanOutcome(MeshBooleanError::notClosed(BooleanShape::first)));
}

TEST(MeshBoolean, DuplicatedVerticesAreWeldedBeforeTheBoolean) {
    // the box with every face on its own four vertices
    Mesh shared = box();
    std::vector<Vec3> p;
    FaceList faces;
    for (Face f : shared.faces()) {
        std::vector<VertexIndex> corners;
        for (VertexIndex v : f) {
            corners.push_back(VertexIndex(p.size()));
            p.push_back(shared.positions()[size_t(v)]);
        }
        faces.push_back(Face(corners.data(), corners.size()));
    }
    const Mesh loose(p, faces);
    const Mesh sphere = primitive(PrimitiveKind::sphere, {26, 26, 26}, 24, 12);
    BooleanOutcome fromLoose = MeshBoolean::compute(BooleanOp::difference, loose, sphere);
    BooleanOutcome fromShared = MeshBoolean::compute(BooleanOp::difference, shared, sphere);
    ASSERT_TRUE(std::holds_alternative<Mesh>(fromLoose));
    EXPECT_EQ(watertightProblem(std::get<Mesh>(fromLoose)), "");
    EXPECT_EQ(std::get<Mesh>(fromLoose), std::get<Mesh>(fromShared));
}

TEST(MeshBoolean, TheResultTakesTheFirstShapesShading) {
    const Mesh cube = box();
    const Mesh sphere = primitive(PrimitiveKind::sphere, {24, 24, 24}, 16, 8);
    for (bool smoothFirst : {false, true})
        for (bool smoothSecond : {false, true}) {
            BooleanOutcome out = MeshBoolean::compute(BooleanOp::unite, cube.withSmoothShading(smoothFirst),
                                                      sphere.withSmoothShading(smoothSecond));
            ASSERT_TRUE(std::holds_alternative<Mesh>(out));
            EXPECT_EQ(std::get<Mesh>(out).smoothShading(), smoothFirst);
        }
}

// Records the progress of a boolean (which must succeed, or be refused with `refusal`); then runs it
// again once per report, stopping at that report.
std::vector<double> checkProgressAndCancellation(BooleanOp op, const Mesh& a, const Mesh& b, const char* name,
                                                 std::optional<MeshBooleanError> refusal = std::nullopt) {
    std::vector<double> reports;
    BooleanProgress record = [&](double f) {
        reports.push_back(f);
        return true;
    };
    const BooleanOutcome outcome = MeshBoolean::compute(op, a, b, record);
    if (refusal)
        EXPECT_EQ(outcome, BooleanOutcome(*refusal)) << name;
    else
        EXPECT_TRUE(std::holds_alternative<Mesh>(outcome)) << name;
    if (reports.empty()) {
        ADD_FAILURE() << name << ": no progress";
        return reports;
    }
    EXPECT_DOUBLE_EQ(reports.front(), 0.02) << name;
    EXPECT_DOUBLE_EQ(reports.back(), 1.0) << name;
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end())) << name;
    for (size_t stopAt = 0; stopAt < reports.size(); ++stopAt) {
        size_t calls = 0;
        BooleanProgress stop = [&](double) { return calls++ < stopAt; };
        EXPECT_EQ(MeshBoolean::compute(op, a, b, stop), BooleanOutcome(BooleanCancelled{}))
            << name << ": stopping at report " << stopAt << " of " << reports.size();
    }
    return reports;
}

TEST(MeshBoolean, ProgressRunsFromStartToEndAndEveryReportCanStopTheBoolean) {
    checkProgressAndCancellation(BooleanOp::difference, box(), primitive(PrimitiveKind::sphere, {24, 24, 24}, 16, 8),
                                 "first attempt watertight");
}

TEST(MeshBoolean, WhenNoAttemptIsSoundTheBooleanIsRefusedAfterTheRetriesAndTheBspMethod) {
    // boxes meeting along one edge: their union has an edge with four faces; the arrangement joins
    // them there by a strip of no width that cannot be made sound, the retries and the BSP method fare
    // no better, and the boolean is refused instead of handing back a broken solid
    const Mesh a = box();
    const Mesh b = a.transformed(Mat4::translation({20, 20, 0}));
    const std::vector<double> reports =
        checkProgressAndCancellation(BooleanOp::unite, a, b, "retries and BSP", MeshBooleanError::cannotCombine());
    // each retry ends with a report at the end of its share of 0.98 .. 0.99
    EXPECT_EQ(std::count(reports.begin(), reports.end(), 0.985), 2) << "the first retry";
    EXPECT_EQ(std::count(reports.begin(), reports.end(), 0.99), 2) << "the second retry";
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](double f) { return f > 0.99 && f < 1; }))
        << "the BSP method reports its stages";
}

}  // namespace
}  // namespace glyptane
