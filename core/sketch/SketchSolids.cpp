/*
 * Turns a checked 2D sketch into a mesh and the transform that places it, or into the first
 * refusal found. Both entry points start with the checks of single polygons, because later steps
 * index points and compare areas without testing them again. Extrusion then compares the rings
 * with each other, moves them to the outline's centroid and puts that offset back through the
 * transform. Revolution keeps the profile's distances from the axis and limits the vertex count
 * before it builds anything. Both check the finished mesh before they answer it.
 */
#include "core/sketch/SketchSolids.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "core/document/CommandCases.h"
#include "geometry/PolygonSolids.h"

namespace glyptane {

namespace {

constexpr const char* kTooFewPoints = "A shape needs at least 3 points.";
constexpr const char* kNotANumber = "That shape isn't a valid number.";
constexpr const char* kNoArea = "That shape has no area yet.";
constexpr const char* kBadHeight = "The height needs to be a number other than zero.";
constexpr const char* kOutlineCrosses = "That outline crosses itself. Draw it again without crossing.";
constexpr const char* kHoleCrosses = "That hole crosses itself. Draw it again without crossing.";
constexpr const char* kHoleOutside = "Holes need to be inside the outline.";
constexpr const char* kHolesOverlap = "Holes can't overlap each other.";
constexpr const char* kBadSegments = "Use between 3 and 512 segments.";
constexpr const char* kOnAxis = "That profile is on the axis, so spinning it makes nothing.";
constexpr const char* kProfileCrosses = "That profile crosses itself. Draw it again without crossing.";
constexpr const char* kBadRotation = "That rotation isn't valid.";
constexpr const char* kTooDetailed = "That shape is too detailed to spin. Use fewer points or segments.";
constexpr const char* kDamaged = "That shape is empty or damaged, so it couldn't be added.";

// Applies to each ring separately, not to the sketch's total.
constexpr size_t kMaxPoints = 20'000;
constexpr float kMinArea = 0.001f;

bool isFinite(const SketchPlane& plane) { return glyptane::isFinite(plane.origin) && plane.rotation.isFinite(); }

// The first problem of one polygon: its point count, then finite numbers (the plane's too), then its area.
std::optional<Refusal> polygonProblem(const Polygon2D& polygon, const SketchPlane& plane) {
    if (polygon.points.size() < 3 || polygon.points.size() > kMaxPoints) return Refusal{kTooFewPoints};
    // Must come before the area test: a NaN area compares false with kMinArea and would pass.
    for (Point2 p : polygon.points)
        if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return Refusal{kNotANumber};
    if (!isFinite(plane)) return Refusal{kNotANumber};
    // The absolute value accepts either drawing direction; extrudeSketch settles the winding
    // later.
    if (std::fabs(signedArea(polygon.points)) < kMinArea) return Refusal{kNoArea};
    return std::nullopt;
}

// The crossing problems of an outline and its holes, the outline's first, then hole by hole: crossing
// itself, meeting or lying outside the outline, meeting or lying inside an earlier hole.
std::optional<Refusal> crossingProblem(const SketchExtrusion& sketch) {
    // Ring 0 is the outline and ring k is hole k - 1. The spans only view the sketch's points.
    std::vector<std::span<const Point2>> rings{sketch.outline.points};
    for (const Polygon2D& h : sketch.holes) rings.push_back(h.points);
    const auto crossings = crossingRings(rings);
    // The binary search needs the pairs sorted, and each pair has its smaller index first, so call
    // this with i <= j. A pair (k, k) means that ring k crosses itself.
    auto crosses = [&](size_t i, size_t j) {
        return std::binary_search(crossings.begin(), crossings.end(), std::pair<size_t, size_t>(i, j));
    };
    if (crosses(0, 0)) return Refusal{kOutlineCrosses};
    for (size_t k = 1; k < rings.size(); ++k) {
        if (crosses(k, k)) return Refusal{kHoleCrosses};
        // rings that do not meet are nested or apart, which one point of each tells
        if (crosses(0, k) || !ringContains(rings[0], rings[k][0])) return Refusal{kHoleOutside};
        // Containment is tested both ways because either hole may be the larger: a hole from 8 to
        // 12 inside an earlier one from 2 to 18 is refused, and so is the reverse order.
        for (size_t e = 1; e < k; ++e)
            if (crosses(e, k) || ringContains(rings[e], rings[k][0]) || ringContains(rings[k], rings[e][0]))
                return Refusal{kHolesOverlap};
    }
    return std::nullopt;
}

Refusable<Quaternion> planeRotation(const SketchPlane& plane) {
    Quaternion q = plane.rotation.normalized();
    // A rotation of zero length has no direction and fails here after normalising, even though its
    // own numbers are finite.
    if (!q.isFinite()) return Refusal{kBadRotation};
    return q;
}

bool usable(const Mesh& mesh) { return mesh.faceCount() > 0 && mesh.validate().empty(); }

}  // namespace

Refusable<SketchSolid> extrudeSketch(const SketchExtrusion& sketch) {
    if (auto problem = polygonProblem(sketch.outline, sketch.plane)) return *problem;
    for (const Polygon2D& hole : sketch.holes)
        if (auto problem = polygonProblem(hole, sketch.plane)) return *problem;
    // NaN is not equal to 0, so the comparison with zero alone would let it through.
    if (!std::isfinite(sketch.height) || sketch.height == 0) return Refusal{kBadHeight};
    auto rotation = planeRotation(sketch.plane);
    if (!rotation) return rotation.refusal();
    if (auto problem = crossingProblem(sketch)) return *problem;

    // the object's origin sits at the outline's centroid
    const auto centre = areaCentroid(sketch.outline.points);
    // Holes are shifted by the outline's centre, not their own, so they keep their place in it.
    // The subtraction runs in double before narrowing to float: with a centre of (10, 10), the
    // corner (20, 0) becomes (10, -10).
    auto centred = [&](const Polygon2D& polygon) {
        Ring2 ring;
        ring.reserve(polygon.points.size());
        for (Point2 p : polygon.points) ring.push_back({float(p[0] - centre[0]), float(p[1] - centre[1])});
        return cleanedRing(ring);
    };
    Ring2 outline = centred(sketch.outline);
    // The outline is handed on with positive area and the holes with negative area, whichever way
    // the user drew them.
    if (signedArea(outline) < 0) std::reverse(outline.begin(), outline.end());
    std::vector<Ring2> holes;
    for (const Polygon2D& h : sketch.holes) {
        Ring2 hole = centred(h);
        const float area = signedArea(hole);
        // A hole that cleaning has reduced to no area cuts nothing, so it is dropped rather than
        // refused.
        if (area == 0) continue;
        if (area > 0) std::reverse(hole.begin(), hole.end());
        holes.push_back(std::move(hole));
    }

    auto mesh = extrudePolygon(outline, holes, sketch.height);
    if (!mesh || !usable(*mesh)) return Refusal{kDamaged};
    Transform transform;
    transform.rotation = *rotation;
    // Undoes the centring: the centroid is turned with the plane, then added to its origin. With
    // origin (1, 2, 3), centroid (10, 5) and a quarter turn about x, (10, 5, 0) becomes (10, 0, 5)
    // and the position is (11, 2, 8).
    transform.position = (Vec3d(sketch.plane.origin) + rotate(*rotation, Vec3d(centre[0], centre[1], 0))).toFloat();
    if (!transform.isValid()) return Refusal{command::kTooLarge};
    return SketchSolid{std::move(*mesh), transform};
}

Refusable<SketchSolid> revolveSketch(const SketchRevolution& sketch) {
    if (auto problem = polygonProblem(sketch.profile, sketch.plane)) return *problem;
    if (sketch.segments < 3 || sketch.segments > 512) return Refusal{kBadSegments};
    // A point's first coordinate is its signed distance from the axis. One point beyond 0.001 is
    // enough, so a profile may touch or reach across the axis.
    if (std::none_of(sketch.profile.points.begin(), sketch.profile.points.end(),
                     [](Point2 p) { return p[0] > 0.001f; }))
        return Refusal{kOnAxis};
    auto rotation = planeRotation(sketch.plane);
    if (!rotation) return rotation.refusal();

    const Ring2 profile = preparedProfile(sketch.profile.points);
    const int segments = int(sketch.segments);
    // Counted before the mesh is built, so an oversized request never allocates it: 19,998 points
    // off the axis at 512 segments would need over 10 million vertices.
    if (revolvedVertexCount(profile, segments) > size_t(kMaxPrimitiveVertices)) return Refusal{kTooDetailed};
    if (ringCrossesItself(profile)) return Refusal{kProfileCrosses};
    Mesh mesh = revolveProfile(profile, segments);
    if (!usable(mesh)) return Refusal{kDamaged};
    Transform transform;
    transform.rotation = *rotation;
    // The profile was not centred, so the plane's origin is used unchanged and stays on the axis.
    transform.position = sketch.plane.origin;
    return SketchSolid{std::move(mesh), transform};
}

}  // namespace glyptane
