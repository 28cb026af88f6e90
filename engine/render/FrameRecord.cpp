/*
 * Gathers the camera, key light, look switches and sky lighting into the float blocks the shaders
 * read. buildFrameRecord takes the camera matrices from OrbitCamera, fits the light's projection
 * to the scene box through keyLightViewProjection and copies in the coefficients held by
 * studioSkySh. buildObjectRecord fills the per-object block from a model matrix and a material.
 * Background and base colours are converted from sRGB to linear light on the way.
 */
#include "engine/render/FrameRecord.h"

#include "engine/render/Environment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glyptane::engine {

// Returns a * b for column-major matrices, element (r, c) at index c * 4 + r, so b acts on a
// vector first. Each element is summed in double and rounded to float once.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double(a[size_t(k * 4 + r)]) * double(b[size_t(c * 4 + k)]);
            out[size_t(c * 4 + r)] = float(sum);
        }
    return out;
}

namespace {

Matrix4 inverseOf(const Matrix4& m) { return toMatrix4(toMat4(m).inverse()); }

Matrix4 transposed(const Matrix4& m) {
    Matrix4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[size_t(c * 4 + r)] = m[size_t(r * 4 + c)];
    return out;
}

void set4(float* out, float x, float y, float z, float w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

Vec3 keyLightDirection() { return normalizedOrZero(lighting::kKeyLightTowards); }

}  // namespace

Matrix4 keyLightViewProjection(const BoundingBox& sceneBox) {
    BoundingBox box = sceneBox;
    if (box.isEmpty()) box = BoundingBox{{-10, -10, -10}, {10, 10, 10}};
    const Vec3 c = box.center();
    const float R = std::max(10.0f, length(box.size()) / 2) * 1.4f;
    const Vec3 L = keyLightDirection();
    const Vec3 eye = c + L * (2 * R);
    const Vec3 back = L;  // from the centre towards the eye
    // The cross product below vanishes when the hint is parallel to L, so a nearly vertical light
    // takes X instead.
    const Vec3 upHint = std::fabs(L.z) > 0.99f ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
    const Vec3 right = normalizedOrZero(cross(upHint, back));
    const Vec3 up = cross(back, right);
    const Matrix4 view = {right.x, up.x, back.x, 0, right.y, up.y, back.y, 0, right.z, up.z, back.z, 0,
                          -dot(right, eye), -dot(up, eye), -dot(back, eye), 1};
    Matrix4 proj{};
    proj[0] = 1 / R;
    proj[5] = 1 / R;
    // The centre lies 2R in front of the eye and so lands at depth 0.5.
    proj[10] = -1 / (4 * R);  // view depth 0 .. -4R to 0 .. 1
    proj[15] = 1;
    return multiply(proj, view);
}

FrameRecord buildFrameRecord(const FrameInputs& in) {
    FrameRecord f;
    // jitter and debug are not assigned below and get their zeros here.
    std::memset(&f, 0, sizeof f);
    const float w = float(std::max<uint32_t>(in.width, 1)), h = float(std::max<uint32_t>(in.height, 1));
    f.view = cameraView(in.camera);
    f.proj = cameraProjection(in.camera, w / h);
    f.viewProj = multiply(f.proj, f.view);
    f.invProj = inverseOf(f.proj);
    f.lightViewProj = keyLightViewProjection(in.sceneBox);

    // For an orthographic camera this is the eye at the orbit distance, not the point farther back
    // that cameraView uses.
    Vec3 eye = cameraBasis(in.camera).eye;
    set4(f.camPos, eye.x, eye.y, eye.z, 1);
    const Vec3 L = keyLightDirection();
    set4(f.lightDir, L.x, L.y, L.z, 0);
    const Vec3 light = lighting::kKeyLightColor * lighting::kKeyLightIntensity;
    set4(f.lightColor, light.x, light.y, light.z, 0);
    const Vec3 bg = lighting::kBackgroundSrgb;
    set4(f.background, srgbToLinear(bg.x), srgbToLinear(bg.y), srgbToLinear(bg.z), 1);
    set4(f.viewport, w, h, 1 / w, 1 / h);
    set4(f.params, lighting::kExposure, in.look.ssao ? 1.0f : 0.0f, in.look.shadows ? 1.0f : 0.0f,
         lighting::kHighestPrefilteredMip);
    // The ground stays at 0 until the scene reaches below it: a lowest z of 3 gives 0, one of -4
    // gives -4.
    const float ground = in.sceneBox.isEmpty() ? 0.0f : std::min(0.0f, in.sceneBox.min.z);
    set4(f.params2, float(int(in.look.toneMap)), in.encodeSrgb ? 1.0f : 0.0f, ground, lighting::kSsaoRadius);
    const ShCoefficients& sh = studioSkySh();
    for (size_t k = 0; k < sh.size(); ++k) set4(f.sh[k], sh[k].x, sh[k].y, sh[k].z, 0);
    return f;
}

ObjectRecord buildObjectRecord(const Matrix4& model, const ProjectMaterial& material) {
    ObjectRecord o;
    o.model = model;
    // The inverse transpose keeps normals perpendicular to their surfaces when the model matrix
    // scales unevenly.
    o.normalMatrix = transposed(inverseOf(model));
    set4(o.baseColor, srgbToLinear(material.baseColor[0]), srgbToLinear(material.baseColor[1]),
         srgbToLinear(material.baseColor[2]), material.baseColor[3]);
    set4(o.surface, material.metallic, material.roughness, 0, 0);
    return o;
}

}  // namespace glyptane::engine
