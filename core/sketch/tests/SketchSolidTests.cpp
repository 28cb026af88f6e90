// The sketch solids: extruded outlines with holes and revolved profiles, their checks and the commands
// that add them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "core/document/tests/DocumentTestUtil.h"
#include "core/sketch/SketchSolids.h"
#include "geometry/Polygon2D.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using namespace command;
using testing::applyOk;
using testing::isClosedAndOriented;
using testing::near;
using testing::object;

constexpr double kPi = std::numbers::pi;

Polygon2D rectangle(float x0, float y0, float x1, float y1) { return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}; }

Polygon2D reversed(Polygon2D p) {
    std::reverse(p.points.begin(), p.points.end());
    return p;
}

SketchExtrusion extrusion(Polygon2D outline, std::vector<Polygon2D> holes, float height, SketchPlane plane = {}) {
    return {std::move(outline), std::move(holes), height, plane};
}

SketchRevolution revolution(Polygon2D profile, int64_t segments, SketchPlane plane = {}) {
    return {std::move(profile), segments, plane};
}

// A sound solid: closed, every edge used once each way, no face without area, outward (positive volume).
::testing::AssertionResult isSoundSolid(const Mesh& mesh) {
    if (auto closed = isClosedAndOriented(mesh); !closed) return closed;
    for (size_t f = 0; f < mesh.faceCount(); ++f)
        if (length(mesh.faceNewellNormal(f)) <= 1e-9) return ::testing::AssertionFailure() << "face " << f << " has no area";
    if (mesh.signedVolume() <= 0) return ::testing::AssertionFailure() << "volume " << mesh.signedVolume();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult closeTo(double actual, double expected, double relative) {
    if (std::fabs(actual - expected) <= relative * std::fabs(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " vs " << expected << " (relative tolerance " << relative << ")";
}

// The volume of a profile region of area A and centroid distance x spun with n straight segments: every
// cross-section is the regular n-gon of its radius, so the exact circle's 2 pi x A becomes n sin(2 pi / n) x A.
double spunVolume(double area, double centroidX, int n) { return n * std::sin(2 * kPi / n) * centroidX * area; }

// The faces of a mesh that lie in the plane z = level, with their total (signed, from +z) area.
struct Cap {
    size_t faces = 0;
    double areaFromAbove = 0;
    bool allFacing = true;  // every face's normal points the same way along z
};
Cap capAt(const Mesh& mesh, float level, double sign) {
    Cap cap;
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        bool flat = true;
        for (VertexIndex v : mesh.face(f)) flat = flat && mesh.positions()[size_t(v)].z == level;
        if (!flat) continue;
        ++cap.faces;
        const double z = mesh.faceNewellNormal(f).z / 2;
        cap.areaFromAbove += z;
        cap.allFacing = cap.allFacing && z * sign > 0;
    }
    return cap;
}

TEST(Polygon2D, AreaCentroidAndCleanUp) {
    const Ring2 square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(signedArea(square), 100);
    EXPECT_EQ(signedArea(Ring2(square.rbegin(), square.rend())), -100);
    EXPECT_EQ(signedArea(Ring2{{0, 0}, {1, 1}}), 0);
    EXPECT_EQ(areaCentroid(Ring2{{2, 0}, {12, 0}, {12, 10}, {2, 10}}), (std::array<double, 2>{7, 5}));
    EXPECT_EQ(areaCentroid(Ring2{{0, 0}, {2, 0}, {4, 0}}), (std::array<double, 2>{2, 0})) << "no area: the average";

    struct Case {
        Ring2 ring, cleaned;
    };
    const Case cases[] = {
        // near-duplicates of the last kept point and of the first point go
        {{{0, 0}, {10, 0}, {10, 0.00005f}, {10, 10}, {0, 10}, {0, 0.00001f}}, square},
        // points on a straight edge go, in as many passes as it takes
        {{{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}}, square},
        // a spike back along an edge is collinear too
        {{{0, 0}, {10, 0}, {15, 0}, {10, 0.0f}, {10, 10}, {0, 10}}, square},
        // a triangle keeps its points however flat it is
        {{{0, 0}, {1000, 0}, {500, 0.001f}}, {{0, 0}, {1000, 0}, {500, 0.001f}}},
    };
    for (const Case& c : cases) EXPECT_EQ(cleanedRing(c.ring), c.cleaned);
}

TEST(Polygon2D, CrossingEdgesAndRings) {
    struct Case {
        Point2 p0, p1, q0, q1;
        bool crosses;
    };
    const Case cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},       // an X
        {{0, 0}, {10, 0}, {5, 0}, {5, 5}, true},          // a T touches
        {{0, 0}, {10, 0}, {10.000001f, 0}, {10, 5}, true},  // within the slack past the end
        {{0, 0}, {10, 0}, {10.1f, 0}, {10.1f, 5}, false},
        {{0, 0}, {10, 0}, {5, 0}, {15, 0}, true},         // collinear overlap
        {{0, 0}, {10, 0}, {11, 0}, {15, 0}, false},       // collinear apart
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false},        // parallel
    };
    for (const Case& c : cases) EXPECT_EQ(segmentsCross(c.p0, c.p1, c.q0, c.q1), c.crosses);

    const Ring2 figureEight{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    const Ring2 square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Ring2 inner{{2, 2}, {2, 4}, {4, 4}, {4, 2}}, far{{20, 20}, {20, 24}, {24, 24}, {24, 20}};
    const Ring2 across{{8, 4}, {8, 6}, {12, 6}, {12, 4}};
    EXPECT_TRUE(ringCrossesItself(figureEight));
    EXPECT_FALSE(ringCrossesItself(square));
    EXPECT_FALSE(ringCrossesItself(Ring2{{0, 0}, {10, 0}, {0, 0.5f}})) << "a triangle never crosses itself";
    using Pairs = std::vector<std::pair<size_t, size_t>>;
    EXPECT_EQ(crossingRings({square, inner, far, across, figureEight}),
              (Pairs{{0, 3}, {0, 4}, {1, 4}, {3, 4}, {4, 4}}));
    EXPECT_TRUE(ringContains(square, {3, 3}));
    EXPECT_FALSE(ringContains(square, {13, 3}));
}

TEST(SketchExtrusion, SquareWithASquareHoleIsAPrismWithAnOpenHole) {
    auto solid = extrudeSketch(extrusion(rectangle(0, 0, 20, 20), {rectangle(5, 5, 15, 15)}, 5));
    ASSERT_TRUE(solid) << solid.refusal().message;
    const Mesh& mesh = solid->mesh;
    EXPECT_TRUE(isSoundSolid(mesh));
    EXPECT_FALSE(mesh.smoothShading());
    EXPECT_EQ(mesh.vertexCount(), 16u);
    EXPECT_NEAR(mesh.signedVolume(), (400 - 100) * 5, 1e-9);
    size_t sides = 0;
    for (Face f : mesh.faces()) sides += f.size() == 4;
    EXPECT_EQ(sides, 8u) << "4 outside, 4 lining the hole";
    // both caps cover exactly the ring between outline and hole, facing away from the solid
    const Cap bottom = capAt(mesh, 0, -1), top = capAt(mesh, 5, 1);
    EXPECT_EQ(bottom.faces, 8u);
    EXPECT_EQ(top.faces, 8u);
    EXPECT_TRUE(bottom.allFacing && top.allFacing);
    EXPECT_NEAR(top.areaFromAbove, 300, 1e-9);
    EXPECT_NEAR(bottom.areaFromAbove, -300, 1e-9);
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        Vec3 c = mesh.faceCentroid(f);
        EXPECT_FALSE(std::fabs(c.x) < 5 && std::fabs(c.y) < 5) << "face " << f << " covers the hole";
    }
    // the outline was centred on its centroid, which becomes the object's position
    EXPECT_EQ(mesh.bounds(), (BoundingBox{{-10, -10, 0}, {10, 10, 5}}));
    EXPECT_EQ(solid->transform, (Transform{{10, 10, 0}, {}, {1, 1, 1}}));
}

TEST(SketchExtrusion, NegativeHeightMirrorsBelowThePlaneAndThePlanePlacesIt) {
    const Polygon2D outline{{{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}}};  // an L
    auto up = extrudeSketch(extrusion(outline, {}, 10));
    auto down = extrudeSketch(extrusion(reversed(outline), {}, -10));
    ASSERT_TRUE(up && down);
    EXPECT_TRUE(isSoundSolid(down->mesh));
    EXPECT_NEAR(down->mesh.signedVolume(), up->mesh.signedVolume(), 1e-9);
    EXPECT_NEAR(up->mesh.signedVolume(), 500 * 10, 1e-9);
    const Mesh mirrored = up->mesh.transformed(Mat4::scaling({1, 1, -1}));
    EXPECT_EQ(down->mesh.bounds(), mirrored.bounds());
    EXPECT_EQ(down->mesh.bounds().min.z, -10);
    EXPECT_EQ(down->mesh.bounds().max.z, 0);

    // on a plane stood up about x and moved, the centroid lands on the plane
    const Quaternion standUp{float(std::sin(kPi / 4)), 0, 0, float(std::cos(kPi / 4))};
    const Quaternion unnormalised{standUp.x * 3, 0, 0, standUp.w * 3};
    auto placed = extrudeSketch(extrusion(rectangle(0, 0, 20, 10), {}, 4, {{1, 2, 3}, unnormalised}));
    ASSERT_TRUE(placed);
    EXPECT_TRUE(near(placed->transform.position, {11, 2, 8}));
    EXPECT_NEAR(placed->transform.rotation.x, standUp.x, 1e-6);
    EXPECT_NEAR(placed->transform.rotation.w, standUp.w, 1e-6);
    EXPECT_EQ(placed->transform.scale, (Vec3{1, 1, 1}));
}

TEST(SketchRevolution, RectangleSpinsIntoACylinderOrATube) {
    for (int n : {3, 7, 64, 512}) {
        // touching the axis with two corners: one pole at each end
        auto cylinder = revolveSketch(revolution(rectangle(0, 0, 10, 30), n));
        ASSERT_TRUE(cylinder) << cylinder.refusal().message;
        const Mesh& mesh = cylinder->mesh;
        EXPECT_TRUE(isSoundSolid(mesh)) << n;
        EXPECT_TRUE(mesh.smoothShading());
        EXPECT_EQ(mesh.vertexCount(), size_t(2 + 2 * n));
        size_t poles = 0;
        for (Vec3 p : mesh.positions()) poles += p.x == 0 && p.y == 0;
        EXPECT_EQ(poles, 2u);
        EXPECT_TRUE(closeTo(mesh.signedVolume(), spunVolume(300, 5, n), 1e-5)) << n;
        const double discretisation = 1 - n * std::sin(2 * kPi / n) / (2 * kPi);
        EXPECT_TRUE(closeTo(mesh.signedVolume(), kPi * 30 * 100, discretisation + 1e-5)) << n;

        // apart from the axis: a tube without poles, volume pi h (R^2 - r^2) within the discretisation
        auto tube = revolveSketch(revolution(reversed(rectangle(4, -5, 10, 25)), n));
        ASSERT_TRUE(tube);
        EXPECT_TRUE(isSoundSolid(tube->mesh)) << n;
        EXPECT_EQ(tube->mesh.vertexCount(), size_t(4 * n));
        EXPECT_TRUE(closeTo(tube->mesh.signedVolume(), spunVolume(180, 7, n), 1e-5)) << n;
        EXPECT_TRUE(closeTo(tube->mesh.signedVolume(), kPi * 30 * (100 - 16), discretisation + 1e-5)) << n;
    }
    // a profile reaching across the axis is cut at it; runs of points along the axis leave their ends
    auto across = revolveSketch(revolution({{{-4, 0}, {10, 0}, {10, 30}, {0, 30}, {0, 20}, {0, 10}}}, 16));
    ASSERT_TRUE(across);
    EXPECT_TRUE(isSoundSolid(across->mesh));
    EXPECT_EQ(across->mesh.vertexCount(), 2u + 2 * 16);
    auto placed = revolveSketch(revolution(rectangle(0, 0, 10, 30), 8, {{1, 2, 3}, {0, 0, 0, 2}}));
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->transform, (Transform{{1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}}));
}

// --- the commands ---

SceneCommand draw(SketchExtrusion sketch, std::optional<std::string> name = {}) {
    return AddSketchExtrusion{std::move(sketch), std::move(name), std::nullopt};
}
SceneCommand spin(SketchRevolution sketch, std::optional<std::string> name = {}) {
    return AddSketchRevolution{std::move(sketch), std::move(name), std::nullopt};
}

TEST(SketchCommands, AddUndoableNamedObjects) {
    Document document;
    auto shape = applyOk(document, draw(extrusion(rectangle(0, 0, 20, 20), {}, 10)));
    ASSERT_EQ(shape.size(), 1u);
    EXPECT_EQ(object(document, shape[0]).name, "Shape");
    EXPECT_EQ(object(document, shape[0]).transform.position, (Vec3{10, 10, 0}));
    EXPECT_EQ(object(document, shape[0]).material, Material::clay());
    EXPECT_EQ(document.undoStack().back().label, "Draw Shape");
    auto second = applyOk(document, draw(extrusion(rectangle(0, 0, 20, 20), {}, 10), "  "));
    EXPECT_EQ(object(document, second[0]).name, "Shape.001");
    auto spun = applyOk(document, spin(revolution(rectangle(0, 0, 10, 30), 32)));
    EXPECT_EQ(object(document, spun[0]).name, "Spun Shape");
    EXPECT_EQ(document.undoStack().back().label, "Spin Shape");
    EXPECT_EQ(document.selection(), (Selection{{spun[0]}, spun[0], {}}));
    auto vase = applyOk(document, AddSketchRevolution{revolution(rectangle(0, 0, 10, 30), 32), " Vase ",
                                                      Material{"Glaze", {0, 0, 1, 1}, 0, 0.3f}});
    EXPECT_EQ(object(document, vase[0]).name, "Vase");
    EXPECT_EQ(object(document, vase[0]).material.name, "Glaze");

    ASSERT_TRUE(document.undo());
    ASSERT_TRUE(document.undo());
    EXPECT_EQ(document.scene().objects.size(), 2u);
    EXPECT_EQ(document.scene().find(spun[0]), nullptr);
    ASSERT_TRUE(document.redo());
    EXPECT_NE(document.scene().find(spun[0]), nullptr);
}

TEST(SketchCommands, RefusalsChangeNothing) {
    Document document;
    applyOk(document, draw(extrusion(rectangle(0, 0, 20, 20), {}, 10)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Polygon2D square = rectangle(0, 0, 20, 20);
    const Polygon2D figureEight{{{0, 0}, {10, 10}, {10, 0}, {0, 7}}};  // lopsided, so it has an area
    const SketchPlane badPlane{{0, nan, 0}, {}};
    struct Case {
        SceneCommand command;
        std::string message;
    };
    const Case cases[] = {
        {draw(extrusion(figureEight, {}, 10)), "That outline crosses itself. Draw it again without crossing."},
        {draw(extrusion({{{0, 0}, {10, 0}}}, {}, 10)), "A shape needs at least 3 points."},
        {draw(extrusion({std::vector<Point2>(20'001, Point2{1, 1})}, {}, 10)), "A shape needs at least 3 points."},
        {draw(extrusion({{{0, 0}, {nan, 0}, {0, 10}}}, {}, 10)), "That shape isn't a valid number."},
        {draw(extrusion(square, {}, 10, badPlane)), "That shape isn't a valid number."},
        {draw(extrusion({{{0, 0}, {10, 0}, {20, 0.0001f}}}, {}, 10)), "That shape has no area yet."},
        {draw(extrusion(square, {{{{1, 1}, {2, 1}}}}, 10)), "A shape needs at least 3 points."},
        {draw(extrusion(square, {}, 0)), "The height needs to be a number other than zero."},
        {draw(extrusion(square, {}, nan)), "The height needs to be a number other than zero."},
        {draw(extrusion(square, {}, 10, {{}, {0, 0, 0, 0}})), "That rotation isn't valid."},
        {draw(extrusion(square, {{{{5, 5}, {15, 15}, {15, 5}, {5, 12}}}}, 10)),
         "That hole crosses itself. Draw it again without crossing."},
        {draw(extrusion(square, {rectangle(30, 30, 40, 40)}, 10)), "Holes need to be inside the outline."},
        {draw(extrusion(square, {rectangle(15, 5, 25, 15)}, 10)), "Holes need to be inside the outline."},
        {draw(extrusion(square, {rectangle(0, 5, 10, 15)}, 10)), "Holes need to be inside the outline."},
        {draw(extrusion(rectangle(5, 5, 10, 10), {rectangle(0, 0, 20, 20)}, 10)),
         "Holes need to be inside the outline."},
        {draw(extrusion(square, {rectangle(2, 2, 10, 10), rectangle(8, 8, 18, 18)}, 10)),
         "Holes can't overlap each other."},
        {draw(extrusion(square, {rectangle(2, 2, 18, 18), rectangle(8, 8, 12, 12)}, 10)),
         "Holes can't overlap each other."},
        {spin(revolution(rectangle(0, 0, 10, 30), 2)), "Use between 3 and 512 segments."},
        {spin(revolution(rectangle(0, 0, 10, 30), 513)), "Use between 3 and 512 segments."},
        {spin(revolution({{{0, 0}, {0.001f, 5}, {0, 10}, {-3, 5}}}, 16)),
         "That profile is on the axis, so spinning it makes nothing."},
        {spin(revolution({{{0, 0}, {0, 1}, {0, 2}}}, 16)), "That shape has no area yet."},
        {spin(revolution({{{1, 0}, {10, 10}, {10, 0}, {1, 7}}}, 16)),
         "That profile crosses itself. Draw it again without crossing."},
        {spin(revolution({std::vector<Point2>{{1, 0}, {2, 0}, {2, 1}, {1, 1}}}, 512, badPlane)),
         "That shape isn't a valid number."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testing::refusal(document, c.command), "command.invalidParameter: " + c.message) << c.message;

    // the widest segment counts are taken
    applyOk(document, spin(revolution(rectangle(0, 0, 10, 30), 3)));
    applyOk(document, spin(revolution(rectangle(0, 0, 10, 30), 512)));
    // a profile of the most points at the most segments would not fit in memory
    std::vector<Point2> ridged;
    for (int i = 0; i < 19'998; ++i) ridged.push_back({float(10 + i % 2), float(i)});
    ridged.push_back({0, 19'998});
    ridged.push_back({0, 0});
    EXPECT_EQ(testing::refusal(document, spin(revolution({ridged}, 512))),
              "command.invalidParameter: That shape is too detailed to spin. Use fewer points or segments.");
}

// --- random shapes ---

// A small generator whose numbers are the same in every build (the standard distributions are not).
struct Random {
    std::mt19937 engine;
    explicit Random(uint32_t seed) : engine(seed) {}
    double uniform(double lo, double hi) { return lo + (hi - lo) * double(engine() >> 8) / double(1u << 24); }
    int between(int lo, int hi) { return lo + int(engine() % uint32_t(hi - lo + 1)); }
};

// A star-shaped ring about (cx, cy): n points at increasing angles with radii in [rMin, rMax].
Ring2 star(Random& random, double cx, double cy, double rMin, double rMax, int n) {
    Ring2 ring;
    const double step = 2 * kPi / n, start = random.uniform(0, 2 * kPi);
    for (int k = 0; k < n; ++k) {
        const double angle = start + step * (k + random.uniform(0, 0.8)), r = random.uniform(rMin, rMax);
        ring.push_back({float(cx + r * std::cos(angle)), float(cy + r * std::sin(angle))});
    }
    return ring;
}

TEST(SketchSolids, RandomPolygonsExtrudeAndSpinIntoSoundSolids) {
    Random random(20261215);
    int withHoles = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int n = random.between(3, 40);
        const double rMax = random.uniform(5, 50), rMin = rMax * random.uniform(0.2, 1);
        const double cx = random.uniform(-100, 100), cy = random.uniform(-100, 100);
        Polygon2D outline{star(random, cx, cy, rMin, rMax, n)};
        if (trial % 3 == 0) outline = reversed(outline);

        // holes on a circle well inside the outline's innermost reach, apart from each other
        std::vector<Polygon2D> holes;
        double holesArea = 0;
        if (n >= 6 && trial % 2 == 0) {
            const double inner = rMin * std::cos(1.8 * kPi / n);
            const int count = random.between(1, 3);
            const double radius = 0.4 * inner * (count == 1 ? 1 : std::sin(kPi / count));
            const double turn = random.uniform(0, 2 * kPi);
            for (int k = 0; k < count; ++k) {
                const double a = turn + 2 * kPi * k / count;
                Polygon2D hole{star(random, cx + 0.5 * inner * std::cos(a), cy + 0.5 * inner * std::sin(a),
                                    radius * random.uniform(0.3, 1), radius, random.between(3, 12))};
                if (random.between(0, 1)) hole = reversed(hole);
                holesArea += std::fabs(signedArea(hole.points));
                holes.push_back(std::move(hole));
            }
            ++withHoles;
        }
        const double area = std::fabs(signedArea(outline.points)) - holesArea;
        const float height = float(random.uniform(1, 30)) * (trial % 4 == 1 ? -1.0f : 1.0f);

        auto extruded = extrudeSketch(extrusion(outline, holes, height));
        ASSERT_TRUE(extruded) << extruded.refusal().message;
        const Mesh& prism = extruded->mesh;
        EXPECT_TRUE(isSoundSolid(prism));
        EXPECT_TRUE(closeTo(prism.signedVolume(), area * std::fabs(height), 1e-5));
        // each cap covers the region exactly once: every triangle faces out and their areas add up
        const Cap top = capAt(prism, std::max(height, 0.0f), 1), bottom = capAt(prism, std::min(height, 0.0f), -1);
        EXPECT_TRUE(top.allFacing && bottom.allFacing);
        EXPECT_TRUE(closeTo(top.areaFromAbove, area, 1e-5));
        EXPECT_TRUE(closeTo(-bottom.areaFromAbove, area, 1e-5));

        // the outline spun about the axis, apart from it or touching it at its nearest point (Pappus)
        Ring2 profile = outline.points;
        float nearest = profile[0][0];
        for (Point2 p : profile) nearest = std::min(nearest, p[0]);
        const float shift = trial % 5 == 0 ? -nearest : float(random.uniform(0.5, 20)) - nearest;
        for (Point2& p : profile) p[0] += shift;
        const int segments = random.between(3, 64);
        auto spun = revolveSketch(revolution({profile}, segments));
        ASSERT_TRUE(spun) << spun.refusal().message;
        EXPECT_TRUE(isSoundSolid(spun->mesh));
        const double profileArea = std::fabs(signedArea(profile));
        const double centroidX = areaCentroid(profile)[0];
        EXPECT_TRUE(closeTo(spun->mesh.signedVolume(), spunVolume(profileArea, centroidX, segments), 1e-4));
        const double discretisation = 1 - segments * std::sin(2 * kPi / segments) / (2 * kPi);
        EXPECT_TRUE(closeTo(spun->mesh.signedVolume(), 2 * kPi * centroidX * profileArea, discretisation + 1e-4));
    }
    EXPECT_GT(withHoles, 50);
}

TEST(SketchExtrusion, LargeOutlinesWithManyHolesStayQuick) {
    // a 20,000-point wavy circle with a grid of 100 holes: the crossing checks and the ear cutting must not
    // degrade to quadratic scans
    Polygon2D outline;
    for (int i = 0; i < 20'000; ++i) {
        const double a = 2 * kPi * i / 20'000, r = 200 + 2 * std::sin(a * 300);
        outline.points.push_back({float(r * std::cos(a)), float(r * std::sin(a))});
    }
    std::vector<Polygon2D> holes;
    double holesArea = 0;
    for (int gx = 0; gx < 10; ++gx)
        for (int gy = 0; gy < 10; ++gy) {
            Polygon2D hole;
            const double cx = -90 + 20 * gx, cy = -90 + 20 * gy;
            for (int k = 0; k < 40; ++k) {
                const double a = -2 * kPi * k / 40;
                hole.points.push_back({float(cx + 6 * std::cos(a)), float(cy + 6 * std::sin(a))});
            }
            holesArea += std::fabs(signedArea(hole.points));
            holes.push_back(std::move(hole));
        }
    auto solid = extrudeSketch(extrusion(outline, holes, 3));
    ASSERT_TRUE(solid) << solid.refusal().message;
    EXPECT_TRUE(isSoundSolid(solid->mesh));
    const double area = std::fabs(signedArea(outline.points)) - holesArea;
    EXPECT_TRUE(closeTo(solid->mesh.signedVolume(), area * 3, 1e-5));
}

}  // namespace
}  // namespace glyptane
