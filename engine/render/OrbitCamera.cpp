/*
 * Derives view, projection and picking rays from the orbit camera record, moves that record, and
 * converts it to and from JSON. cameraBasis and halfFovTangent feed both the matrices and
 * cameraRay, so a picked pixel agrees with the drawn image only while they share the same
 * formulas. The moves edit the record in place and nothing derived is cached, so matrices must be
 * asked for again after a move.
 */
#include "engine/render/OrbitCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/format/json/JsonReader.h"
#include "engine/format/json/JsonWriter.h"

namespace glyptane::engine {

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// Returns radians. NaN is caught first because std::clamp would pass it through; infinities end at
// 1 or 170 degrees.
double clampedFov(const OrbitCamera& camera) {
    const double fov = std::isnan(camera.fovDegrees) ? 45.0 : std::clamp(double(camera.fovDegrees), 1.0, 170.0);
    return fov * kDegrees;
}

Matrix4 lookFrom(Vec3 eye, Vec3 right, Vec3 up, Vec3 back) {
    // rows right, up, back; translation -basis . eye
    return {right.x, up.x, back.x, 0,  //
            right.y, up.y, back.y, 0,  //
            right.z, up.z, back.z, 0,  //
            -dot(right, eye), -dot(up, eye), -dot(back, eye), 1};
}

}  // namespace

float halfFovTangent(const OrbitCamera& camera) { return float(std::tan(clampedFov(camera) / 2)); }

// At yaw 0 and pitch 0 the eye sits on the -Y side looking along +Y, with X to the right and Z up.
// right depends on yaw alone, so the basis stays defined even looking straight down at pitch 90,
// where up becomes (-sin y, cos y, 0).
CameraBasis cameraBasis(const OrbitCamera& camera) {
    const double y = double(camera.yawDegrees) * kDegrees;
    const double p = double(camera.pitchDegrees) * kDegrees;
    const double cy = std::cos(y), sy = std::sin(y), cp = std::cos(p), sp = std::sin(p);
    const Vec3 back{float(cp * sy), float(-cp * cy), float(sp)};
    CameraBasis basis;
    basis.eye = camera.target + back * camera.distance;
    basis.right = {float(cy), float(sy), 0};
    basis.up = {float(-sp * sy), float(sp * cy), float(cp)};
    basis.forward = -back;
    return basis;
}

Ray cameraRay(const OrbitCamera& camera, float x, float y, float width, float height) {
    const CameraBasis b = cameraBasis(camera);
    const float w = std::max(width, 1.0f), h = std::max(height, 1.0f);
    // Pixels map to -1 .. 1, with y flipped because pixel rows run downwards: in an 800 x 600
    // viewport (400, 300) gives (0, 0) and (0, 0) gives (-1, 1).
    const float ndcX = 2 * x / w - 1;
    const float ndcY = 1 - 2 * y / h;
    const float aspect = std::max(w / h, 0.0001f);
    const float t = halfFovTangent(camera);
    if (camera.isOrthographic) {
        const float k = camera.distance * t;
        // The eye is already one distance behind the target, so 21 distances here match the 20
        // that cameraView adds: rays start in the plane of the view's eye.
        const Vec3 origin = camera.target + b.right * (ndcX * aspect * k) + b.up * (ndcY * k) -
                            b.forward * (21 * camera.distance + 10000);
        return {origin, b.forward};
    }
    return {b.eye, normalizedOrZero(b.forward + b.right * (ndcX * aspect * t) + b.up * (ndcY * t))};
}

Matrix4 cameraView(const OrbitCamera& camera) {
    const CameraBasis b = cameraBasis(camera);
    Vec3 eye = b.eye;
    if (camera.isOrthographic) eye = eye - b.forward * (20 * camera.distance + 10000);
    return lookFrom(eye, b.right, b.up, -b.forward);
}

Matrix4 cameraProjection(const OrbitCamera& camera, float aspect) {
    aspect = std::max(aspect, 0.0001f);
    const float t = halfFovTangent(camera);
    const float d = camera.distance;
    const float near = std::max(0.05f, 0.002f * d);
    Matrix4 m{};
    if (camera.isOrthographic) {
        // This must equal the shift in cameraView, since far is measured from the moved eye. At
        // distance 120 the shift is 12400 and far is 38400.
        const float back = 20 * d + 10000;
        const float far = back + 50 * d + 20000;
        const float k = d * t;
        m[0] = 1 / (k * aspect);
        m[5] = 1 / k;
        // View z is negative in front of the eye: z = -near gives depth 0 and z = -far gives 1.
        m[10] = 1 / (near - far);
        m[14] = near / (near - far);
        m[15] = 1;
        return m;
    }
    const float far = 50 * d + 20000;
    m[0] = 1 / (t * aspect);
    m[5] = 1 / t;
    m[10] = far / (near - far);
    // Puts -z into clip w, so the perspective divide is by the distance in front of the eye.
    m[11] = -1;
    m[14] = near * far / (near - far);
    return m;
}

// Stops at the first problem and reports it, checking target, then the four numbers, then the
// boolean. Other members are ignored. Values are kept as given; the field of view is limited only
// when clampedFov reads it.
Result<OrbitCamera> readCameraJson(std::string_view text) {
    rapidjson::Document document;
    std::string error;
    if (!json::parse(text, document, &error)) return Failure{"camera: " + error};
    if (!document.IsObject()) return Failure{"camera: not a JSON object"};
    OrbitCamera camera;
    auto number = [&](const char* key, float& out) -> std::optional<Failure> {
        const auto* v = json::member(document, key);
        if (!v) return Failure{std::string("camera: missing \"") + key + "\""};
        if (!v->IsNumber()) return Failure{std::string("camera: \"") + key + "\" must be a number"};
        out = float(v->GetDouble());
        return std::nullopt;
    };
    const auto* target = json::member(document, "target");
    if (!target) return Failure{"camera: missing \"target\""};
    if (!target->IsArray() || target->Size() != 3 || !(*target)[0].IsNumber() || !(*target)[1].IsNumber() ||
        !(*target)[2].IsNumber())
        return Failure{"camera: \"target\" must be three numbers"};
    for (int k = 0; k < 3; ++k) camera.target[k] = float((*target)[rapidjson::SizeType(k)].GetDouble());
    for (auto [key, field] : {std::pair{"distance", &camera.distance}, std::pair{"yawDegrees", &camera.yawDegrees},
                              std::pair{"pitchDegrees", &camera.pitchDegrees}, std::pair{"fovDegrees", &camera.fovDegrees}})
        if (auto failure = number(key, *field)) return *failure;
    const auto* ortho = json::member(document, "isOrthographic");
    if (!ortho) return Failure{"camera: missing \"isOrthographic\""};
    if (!ortho->IsBool()) return Failure{"camera: \"isOrthographic\" must be true or false"};
    camera.isOrthographic = ortho->GetBool();
    return camera;
}

std::string cameraJson(const OrbitCamera& camera) {
    std::string out = "{\"target\":";
    json::appendVec3(out, camera.target);
    out.append(",\"distance\":");
    json::appendFloat(out, camera.distance);
    out.append(",\"yawDegrees\":");
    json::appendFloat(out, camera.yawDegrees);
    out.append(",\"pitchDegrees\":");
    json::appendFloat(out, camera.pitchDegrees);
    out.append(",\"fovDegrees\":");
    json::appendFloat(out, camera.fovDegrees);
    out.append(",\"isOrthographic\":");
    json::appendBool(out, camera.isOrthographic);
    out.push_back('}');
    return out;
}

// Moves 0.4 degrees per unit of drag. Yaw wraps into 0 .. 360 while pitch stops at the poles: from
// yaw 35, dx = 100 gives -5, which becomes 355.
void orbitCamera(OrbitCamera& camera, float dx, float dy) {
    float yaw = std::fmod(camera.yawDegrees - 0.4f * dx, 360.0f);
    if (yaw < 0) yaw += 360;
    // Adding 360 to a tiny negative yaw can round to exactly 360, which must become 0.
    if (yaw >= 360) yaw -= 360;
    camera.yawDegrees = yaw;
    camera.pitchDegrees = std::clamp(camera.pitchDegrees + 0.4f * dy, -90.0f, 90.0f);
}

void panCamera(OrbitCamera& camera, float dx, float dy, float viewportHeight) {
    if (!(viewportHeight > 0)) return;
    // World size of one pixel at the target's depth: distance 120 and 45 degrees show 99.4 mm of
    // height, so 1000 pixels give about 0.099 mm each. The signs below make the scene follow the
    // drag.
    const float s = 2 * camera.distance * halfFovTangent(camera) / viewportHeight;
    const CameraBasis b = cameraBasis(camera);
    camera.target = camera.target - b.right * (dx * s) + b.up * (dy * s);
}

// A factor above 1 moves closer: 2 takes distance 120 to 60. It also magnifies an orthographic
// view, whose half height is distance times the tangent. Zero, negative, NaN and infinite factors
// change nothing.
void zoomCamera(OrbitCamera& camera, float factor) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    camera.distance = std::clamp(camera.distance / factor, 5.0f, 5000.0f);
}

void frameCamera(OrbitCamera& camera, const BoundingBox& box, float aspect) {
    if (box.isEmpty()) return;
    aspect = std::max(aspect, 0.0001f);
    const double t = std::tan(clampedFov(camera) / 2);
    double s;
    if (camera.isOrthographic) {
        s = std::min(double(aspect), 1.0) * t;
    } else {
        // The bounding sphere must touch the narrower side of the view cone, which takes the sine
        // of the half angle; the orthographic case compares flat half extents instead. Radius
        // 17.32 at 45 degrees in a wide window gives 17.32 * 1.15 / 0.3827 = 52.
        const double vertical = std::atan(t);
        const double horizontal = std::atan(double(aspect) * t);
        s = std::sin(std::min(vertical, horizontal));
    }
    const double radius = std::max(1.0, double(length(box.size())) / 2);
    const double distance = radius * 1.15 / s;
    camera.target = box.center();
    camera.distance = float(std::clamp(distance, 5.0, 5000.0));
}

}  // namespace glyptane::engine
