#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "geometry/MeshTopology.h"
#include "geometry/Primitives.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using testing::box;
using testing::isClosedAndOriented;

constexpr double kPi = std::numbers::pi;

// Area of the regular n-gon inscribed in the unit circle.
double unitPolygonArea(int64_t n) { return 0.5 * double(n) * std::sin(2 * kPi / double(n)); }

// Exact volumes of the polyhedra the builders inscribe in their solids (not of the smooth solids):
// - cylinder and cone: an S-gon prism and pyramid, scaled to the ellipse hx by hy;
// - sphere: pyramids at the poles and prismatoids between rings, V = h / 6 (A1 + 4 Amid + A2) per band,
//   where the sections are regular S-gons of radius sin(phi) and the middle one has the mean radius;
// - torus (circular centre line): each of the S wedges sweeps the tube's R-gon along chords, which gives
//   sin(2 pi / S) times the R-gon's area times its centroid's distance from the axis.
double cylinderVolume(Vec3 size, int64_t s) { return unitPolygonArea(s) * size.x / 2 * size.y / 2 * size.z; }
double coneVolume(Vec3 size, int64_t s) { return cylinderVolume(size, s) / 3; }
double sphereVolume(Vec3 size, int64_t s, int64_t r) {
    double sum = 0;
    for (int64_t i = 0; i < r; ++i) {
        const double phi1 = kPi * double(i) / double(r), phi2 = kPi * double(i + 1) / double(r);
        const double r1 = std::sin(phi1), r2 = std::sin(phi2), mid = (r1 + r2) / 2;
        sum += (std::cos(phi1) - std::cos(phi2)) / 6 * (r1 * r1 + 4 * mid * mid + r2 * r2);
    }
    return unitPolygonArea(s) * sum * size.x / 2 * size.y / 2 * size.z / 2;
}
double torusVolume(Vec3 size, int64_t s, int64_t r) {
    const double tube = size.z / 2.0, centre = std::max(size.x / 2.0 - tube, 0.05 * tube);
    return double(s) * std::sin(2 * kPi / double(s)) * unitPolygonArea(r) * tube * tube * centre;
}

TEST(Primitives, ClosedPrimitivesAreWatertightOutwardAndHoldTheirInscribedVolume) {
    using Reference = std::function<Vec3(size_t face)>;  // a point the face must look away from, if any
    const Reference origin = [](size_t) { return Vec3{}; };
    // the point of the torus's centre line in the middle of the face's wedge (faces go wedge by wedge)
    auto centreLine = [](Vec3 size, int64_t s, int64_t r) -> Reference {
        return [=](size_t face) {
            const double theta = (double(face / size_t(r)) + 0.5) * 2 * kPi / double(s);
            const double tube = size.z / 2.0, centre = std::max(size.x / 2.0 - tube, 0.05 * tube);
            return Vec3(float(centre * std::cos(theta)), float(centre * std::sin(theta)), 0);
        };
    };
    struct Case {
        PrimitiveSpec spec;
        size_t vertices, faces;
        double volume;
        Reference inside;
    };
    const Case cases[] = {
        {{PrimitiveKind::cube, {20, 20, 20}, 1, 1}, 8, 6, 8000, origin},
        {{PrimitiveKind::cube, {3, 5, 7}, 9, 9}, 8, 6, 105, origin},
        {{PrimitiveKind::sphere, {20, 20, 20}, 32, 16}, 482, 512, sphereVolume({20, 20, 20}, 32, 16), origin},
        {{PrimitiveKind::sphere, {10, 6, 4}, 3, 2}, 5, 6, sphereVolume({10, 6, 4}, 3, 2), origin},
        {{PrimitiveKind::sphere, {20, 10, 30}, 7, 5}, 30, 35, sphereVolume({20, 10, 30}, 7, 5), origin},
        {{PrimitiveKind::cylinder, {20, 20, 20}, 32, 1}, 64, 34, cylinderVolume({20, 20, 20}, 32), origin},
        {{PrimitiveKind::cylinder, {6, 4, 10}, 3, 7}, 6, 5, cylinderVolume({6, 4, 10}, 3), origin},
        {{PrimitiveKind::cone, {20, 20, 20}, 32, 1}, 33, 33, coneVolume({20, 20, 20}, 32), origin},
        {{PrimitiveKind::cone, {6, 4, 10}, 5, 1}, 6, 6, coneVolume({6, 4, 10}, 5), origin},
        {{PrimitiveKind::torus, {32, 32, 8}, 32, 16}, 512, 512, torusVolume({32, 32, 8}, 32, 16),
         centreLine({32, 32, 8}, 32, 16)},
        // a tube thicker than the hole crosses the axis: the crossing part is inside out (no face check),
        // and the signed volume counts it negatively, as the formula does
        {{PrimitiveKind::torus, {10, 10, 9.9f}, 3, 3}, 9, 9, torusVolume({10, 10, 9.9f}, 3, 3), nullptr},
        {{PrimitiveKind::torus, {50, 50, 6}, 48, 5}, 240, 240, torusVolume({50, 50, 6}, 48, 5),
         centreLine({50, 50, 6}, 48, 5)},
    };
    for (const Case& c : cases) {
        const Mesh mesh = buildPrimitive(c.spec);
        const std::string name = std::string(primitiveKindName(c.spec.kind)) + " " + std::to_string(c.spec.segments) +
                                 "x" + std::to_string(c.spec.rings);
        EXPECT_EQ(mesh.vertexCount(), c.vertices) << name;
        EXPECT_EQ(mesh.faceCount(), c.faces) << name;
        EXPECT_TRUE(isClosedAndOriented(mesh)) << name;
        EXPECT_TRUE(MeshTopology(mesh).isClosed()) << name;
        for (size_t f = 0; c.inside && f < mesh.faceCount(); ++f)
            EXPECT_GT(dot(mesh.faceNormal(f), mesh.faceCentroid(f) - c.inside(f)), 0) << name << " face " << f;
        // positions are floats (and the angles use pi rounded to float): allow a millionth of the box
        const Vec3 size = c.spec.size;
        EXPECT_NEAR(mesh.signedVolume(), c.volume, 1e-6 * size.x * size.y * size.z) << name;
    }
}

TEST(Primitives, ElongatedTorusIsStillClosedAndOutward) {
    const Mesh torus = buildPrimitive({PrimitiveKind::torus, {40, 20, 4}, 12, 6});
    EXPECT_TRUE(isClosedAndOriented(torus));
    EXPECT_GT(torus.signedVolume(), 0);
    const BoundingBox bounds = torus.bounds();
    EXPECT_NEAR(bounds.max.x, 20, 1e-5);
    EXPECT_NEAR(bounds.max.z, 2 * std::sin(2 * kPi / 6), 1e-5);  // the tube's hexagon peaks off the top
}

TEST(Primitives, BlobFillsExactlyItsBoxCentredAndIsTheSameEveryTime) {
    const Vec3 sizes[] = {{20, 20, 20}, {3, 5, 7}, {120, 40, 10}, {0.5f, 0.5f, 0.5f}};
    const Mesh unit = buildPrimitive({PrimitiveKind::blob, {1, 1, 1}, 1, 1});
    for (Vec3 size : sizes) {
        const std::string name = std::to_string(size.x) + " x " + std::to_string(size.y) + " x " + std::to_string(size.z);
        // segments and rings are ignored
        const Mesh blob = buildPrimitive({PrimitiveKind::blob, size, 1, 1});
        EXPECT_EQ(buildPrimitive({PrimitiveKind::blob, size, 40, 7}), blob) << name;
        const BoundingBox bounds = blob.bounds();
        for (int axis = 0; axis < 3; ++axis) {
            const double tolerance = 1e-6 * double(size[axis]);
            EXPECT_NEAR(bounds.min[axis], -size[axis] / 2, tolerance) << name << " axis " << axis;
            EXPECT_NEAR(bounds.max[axis], size[axis] / 2, tolerance) << name << " axis " << axis;
        }
        EXPECT_TRUE(isClosedAndOriented(blob)) << name;
        EXPECT_TRUE(testing::hasNoDegenerateFace(blob, 1e-9 * size.x * size.y)) << name;
        EXPECT_GT(blob.signedVolume(), 0) << name;
        EXPECT_TRUE(blob.smoothShading()) << name;
        // the same recipe at every size: only the fitting scale differs
        ASSERT_EQ(blob.vertexCount(), unit.vertexCount()) << name;
        EXPECT_EQ(blob.faces(), unit.faces()) << name;
    }
    // the twice-split cube (98 vertices, 96 quads); two ears of two top faces each (a region with a border
    // of six edges: six new vertices and six walls); a face mark of two front faces, each inset with a ring
    // of four quads and its inner face pushed in with four walls
    EXPECT_EQ(unit.vertexCount(), 98u + 2 * 6 + 2 * 4 + 2 * 4);
    EXPECT_EQ(unit.faceCount(), 96u + 2 * 6 + 2 * 4 + 2 * 4);
    // the ears rise above the rounded body on either side: the highest points are ear tips, off the middle
    const BoundingBox bounds = unit.bounds();
    int left = 0, right = 0, middle = 0;
    for (Vec3 p : unit.positions())
        if (std::fabs(p.z - bounds.max.z) < 1e-6f) ++(p.x < -0.15f ? left : p.x > 0.15f ? right : middle);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(middle, 0);
}

TEST(Primitives, CubeIsTheEightVertexBoxInItsFixedOrder) {
    EXPECT_EQ(buildPrimitive({PrimitiveKind::cube, {20, 20, 20}, 1, 1}), box());
    EXPECT_EQ(buildPrimitive({PrimitiveKind::cube, {2, 3, 4}, 50, -3}), box(2, 3, 4));
}

TEST(Primitives, SmallestSphereHasTwoPolesAndOneRing) {
    const Mesh sphere = buildPrimitive({PrimitiveKind::sphere, {20, 20, 20}, 3, 2});
    EXPECT_EQ(sphere.faces(), (FaceList{{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {4, 2, 1}, {4, 3, 2}, {4, 1, 3}}));
    EXPECT_EQ(sphere.positions()[0], Vec3(0, 0, 10));
    EXPECT_EQ(sphere.positions()[4], Vec3(0, 0, -10));
    EXPECT_NEAR(sphere.positions()[1].x, 10, 1e-5);
    EXPECT_NEAR(sphere.positions()[1].z, 0, 1e-5);
    EXPECT_NEAR(sphere.positions()[2].x, -5, 1e-5);
    EXPECT_NEAR(sphere.positions()[2].y, 10 * std::sqrt(3.0) / 2, 1e-5);
    EXPECT_TRUE(sphere.smoothShading());
}

TEST(Primitives, SegmentsAndRingsAreClampedUpToTheirMinimums) {
    struct Case {
        PrimitiveKind kind;
        int64_t segments, rings;        // given
        int64_t minSegments, minRings;  // what they build as
    };
    const Case cases[] = {
        {PrimitiveKind::sphere, 0, 1, 3, 2},           {PrimitiveKind::sphere, -5, -100, 3, 2},
        {PrimitiveKind::sphere, 2, 9, 3, 9},           {PrimitiveKind::cylinder, 2, 0, 3, 0},
        {PrimitiveKind::cylinder, -1, 5, 3, 5},        {PrimitiveKind::cone, 0, 0, 3, 0},
        {PrimitiveKind::torus, 1, 2, 3, 3},            {PrimitiveKind::torus, 8, -2, 8, 3},
        {PrimitiveKind::torus, INT64_MIN, 0, 3, 3},
    };
    for (const Case& c : cases) {
        const Mesh given = buildPrimitive({c.kind, {20, 20, 8}, c.segments, c.rings});
        const Mesh clamped = buildPrimitive({c.kind, {20, 20, 8}, c.minSegments, c.minRings});
        EXPECT_EQ(given, clamped) << primitiveKindName(c.kind) << " " << c.segments << " " << c.rings;
    }
}

TEST(Primitives, TorusRadiiComeFromTheSize) {
    // [32, 32, 8]: tube radius 4 around a centre line of radius 12
    const Mesh torus = buildPrimitive({PrimitiveKind::torus, {32, 32, 8}, 32, 16});
    EXPECT_EQ(torus.positions()[0], Vec3(16, 0, 0));
    EXPECT_NEAR(torus.positions()[4].x, 12, 1e-5);  // a quarter turn round the tube: straight above the centre line
    EXPECT_NEAR(torus.positions()[4].z, 4, 1e-5);
    EXPECT_NEAR(torus.positions()[8].x, 8, 1e-5);  // half a turn: the inner equator
    const BoundingBox bounds = torus.bounds();
    for (int a = 0; a < 2; ++a) {
        EXPECT_NEAR(bounds.min[a], -16, 1e-5);
        EXPECT_NEAR(bounds.max[a], 16, 1e-5);
    }
    // [10, 10, 9.9]: the centre line would be 0.05 across, so it is held at 0.05 x 4.95 = 0.2475
    const Mesh thick = buildPrimitive({PrimitiveKind::torus, {10, 10, 9.9f}, 4, 4});
    EXPECT_NEAR(thick.positions()[0].x, 0.2475 + 4.95, 1e-5);
    EXPECT_NEAR(thick.positions()[2].x, 0.2475 - 4.95, 1e-5);
    EXPECT_EQ(thick.faces()[0].size(), 4u);
    EXPECT_EQ(std::vector<VertexIndex>(thick.face(0).begin(), thick.face(0).end()),
              (std::vector<VertexIndex>{0, 4, 5, 1}));
}

TEST(Primitives, CylinderConeAndTorusFaceOrder) {
    EXPECT_EQ(buildPrimitive({PrimitiveKind::cylinder, {2, 2, 2}, 3, 1}).faces(),
              (FaceList{{2, 1, 0}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}}));
    EXPECT_EQ(buildPrimitive({PrimitiveKind::cone, {2, 2, 2}, 3, 1}).faces(),
              (FaceList{{2, 1, 0}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}}));
    EXPECT_EQ(buildPrimitive({PrimitiveKind::torus, {8, 8, 2}, 3, 3}).faces(),
              (FaceList{{0, 3, 4, 1}, {1, 4, 5, 2}, {2, 5, 3, 0}, {3, 6, 7, 4}, {4, 7, 8, 5}, {5, 8, 6, 3},
                        {6, 0, 1, 7}, {7, 1, 2, 8}, {8, 2, 0, 6}}));
    const Mesh cone = buildPrimitive({PrimitiveKind::cone, {2, 4, 6}, 4, 1});
    EXPECT_EQ(cone.positions()[0], Vec3(1, 0, -3));
    EXPECT_EQ(cone.positions()[4], Vec3(0, 0, 3));
}

TEST(Primitives, PlaneIsOneUpwardQuadOnZeroWhateverItsDepth) {
    const Mesh plane = buildPrimitive({PrimitiveKind::plane, {20, 10, 7}, 5, 5});
    EXPECT_EQ(plane, Mesh({{-10, -5, 0}, {10, -5, 0}, {10, 5, 0}, {-10, 5, 0}}, FaceList{{0, 1, 2, 3}}));
    EXPECT_EQ(plane.faceNormal(0), Vec3(0, 0, 1));
    EXPECT_FALSE(MeshTopology(plane).isClosed());
}

TEST(Primitives, NegativeSizesBuildAsZero) {
    const Mesh flat = buildPrimitive({PrimitiveKind::cube, {-4, 2, 2}, 1, 1});
    for (Vec3 p : flat.positions()) EXPECT_EQ(p.x, 0);
    EXPECT_EQ(flat.signedVolume(), 0);
}

TEST(Primitives, SizeValidationMessages) {
    const char* zero = "Sizes need to be bigger than zero.";
    const char* tube = "That tube is too thick for the ring. Make the ring wider or the tube thinner.";
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        PrimitiveKind kind;
        Vec3 size;
        const char* message;  // nullptr: valid
    };
    const Case cases[] = {
        {PrimitiveKind::cube, {20, 20, 20}, nullptr},
        {PrimitiveKind::cube, {20, 20, 0}, zero},
        {PrimitiveKind::sphere, {20, -1, 20}, zero},
        {PrimitiveKind::cylinder, {nan, 20, 20}, zero},
        {PrimitiveKind::cone, {20, 20, inf}, zero},
        {PrimitiveKind::blob, {20, 20, 0}, zero},
        {PrimitiveKind::plane, {20, 20, 0}, nullptr},
        {PrimitiveKind::plane, {20, 20, -5}, nullptr},
        {PrimitiveKind::plane, {0, 20, 0}, zero},
        {PrimitiveKind::plane, {20, 20, inf}, zero},  // every component must be finite, even the unused one
        {PrimitiveKind::torus, {32, 32, 8}, nullptr},
        {PrimitiveKind::torus, {10, 10, 9.9f}, nullptr},
        {PrimitiveKind::torus, {10, 10, 10}, tube},
        {PrimitiveKind::torus, {10, 20, 10}, tube},
        {PrimitiveKind::torus, {10, 10, 0}, zero},
        {PrimitiveKind::torus, {10, 10, -3}, zero},
        {PrimitiveKind::torus, {inf, inf, 3}, zero},
    };
    for (const Case& c : cases) {
        const auto message = validatePrimitiveSize(c.kind, c.size);
        if (c.message) {
            EXPECT_EQ(message, std::optional<std::string>(c.message)) << primitiveKindName(c.kind);
        } else {
            EXPECT_EQ(message, std::nullopt) << primitiveKindName(c.kind);
        }
    }
}

TEST(Primitives, KindNamesDefaultsAndShading) {
    struct Case {
        PrimitiveKind kind;
        const char* name;
        const char* display;
        Vec3 size;
        int64_t segments, rings;
        bool smooth;
    };
    const Case cases[] = {
        {PrimitiveKind::cube, "cube", "Cube", {20, 20, 20}, 1, 1, false},
        {PrimitiveKind::sphere, "sphere", "Sphere", {20, 20, 20}, 32, 16, true},
        {PrimitiveKind::cylinder, "cylinder", "Cylinder", {20, 20, 20}, 32, 1, false},
        {PrimitiveKind::cone, "cone", "Cone", {20, 20, 20}, 32, 1, false},
        {PrimitiveKind::torus, "torus", "Torus", {32, 32, 8}, 32, 16, true},
        {PrimitiveKind::plane, "plane", "Plane", {20, 20, 0}, 1, 1, false},
        {PrimitiveKind::blob, "blob", "Blob", {20, 20, 20}, 1, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(primitiveKindName(c.kind), c.name);
        EXPECT_EQ(primitiveKindFromName(c.name), c.kind);
        EXPECT_EQ(primitiveDisplayName(c.kind), c.display);
        const PrimitiveSpec spec = defaultPrimitiveSpec(c.kind);
        EXPECT_EQ(spec.kind, c.kind);
        EXPECT_EQ(spec.size, c.size) << c.name;
        EXPECT_EQ(spec.segments, c.segments) << c.name;
        EXPECT_EQ(spec.rings, c.rings) << c.name;
        EXPECT_EQ(buildPrimitive(spec).smoothShading(), c.smooth) << c.name;
    }
    EXPECT_EQ(primitiveKindFromName("Cube"), std::nullopt);
    EXPECT_EQ(primitiveKindFromName(""), std::nullopt);
}

}  // namespace
}  // namespace glyptane
