#pragma once
// OrbitCamera: the camera record shared with the front end (millimetres, Z up), and everything derived
// from it: the eye and its basis, the picking ray through a pixel, the frame's view and projection, and
// the engine's own camera moves.
//
// eye = target + distance (cos p sin y, -cos p cos y, sin p) for yaw y and pitch p;
// right = (cos y, sin y, 0); up = (-sin p sin y, sin p cos y, cos p); forward = -(eye - target) / distance.
// The field of view is used clamped to 1 .. 170 degrees.
#include <optional>
#include <string>
#include <string_view>

#include "engine/format/Result.h"
#include "engine/stroke/SculptState.h"
#include "geometry/MeshTypes.h"

namespace glyptane::engine {

struct OrbitCamera {
    Vec3 target{0, 0, 10};
    float distance = 120;
    float yawDegrees = 35;
    float pitchDegrees = 25;
    float fovDegrees = 45;
    bool isOrthographic = false;
    friend bool operator==(const OrbitCamera&, const OrbitCamera&) = default;
};

struct CameraBasis {
    Vec3 eye, right, up, forward;
};

CameraBasis cameraBasis(const OrbitCamera& camera);
// tan of half the (clamped) vertical field of view.
float halfFovTangent(const OrbitCamera& camera);

// The ray through device pixel (x, y) of a width x height viewport (origin top-left). Perspective: from
// the eye along normalize(forward + right ndcX aspect t + up ndcY t); orthographic: along forward from
// target + right ndcX aspect h + up ndcY h - forward (21 distance + 10000), h = distance t.
Ray cameraRay(const OrbitCamera& camera, float x, float y, float width, float height);

// View and projection (column-major, clip depth 0 .. 1). Perspective: near max(0.05, 0.002 distance),
// far 50 distance + 20000. Orthographic: half height distance t, the eye moved back by
// 20 distance + 10000, far that amount + 50 distance + 20000.
Matrix4 cameraView(const OrbitCamera& camera);
Matrix4 cameraProjection(const OrbitCamera& camera, float aspect);

// setCamera's JSON: all six fields, numbers (target three numbers) and a boolean; no clamping.
Result<OrbitCamera> readCameraJson(std::string_view text);
// Compact JSON in field order: {"target":[..],"distance":..,"yawDegrees":..,"pitchDegrees":..,
// "fovDegrees":..,"isOrthographic":..}.
std::string cameraJson(const OrbitCamera& camera);

// The engine's own camera moves.
void orbitCamera(OrbitCamera& camera, float dx, float dy);
void panCamera(OrbitCamera& camera, float dx, float dy, float viewportHeight);
void zoomCamera(OrbitCamera& camera, float factor);
// Looks at the centre of a non-empty box from far enough to see it whole (yaw, pitch, field of view and
// projection stay); an empty box changes nothing.
void frameCamera(OrbitCamera& camera, const BoundingBox& box, float aspect);

}  // namespace glyptane::engine
