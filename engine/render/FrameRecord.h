#pragma once
// The records the shaders read, laid out for a uniform buffer (std140: every field a vec4 or a mat4,
// 4x4 matrices column-major). The page uploads them as they are.
//
// Frame record (608 bytes): camera matrices, the key light's view-projection, eye, light, background,
// viewport (w, h, 1/w, 1/h), params (exposure, SSAO on, shadows on, highest prefiltered mip),
// params2 (tone map, encode sRGB on output, ground height, SSAO radius), jitter (all 0), the nine
// spherical-harmonic coefficients of the studio sky's irradiance over pi (Environment.h) and debug (0).
// Object record (160 bytes): model matrix, normal matrix (transposed inverse of the model matrix), linear
// base colour with alpha, (metallic, roughness, highlight 0, 0).
#include <cstdint>

#include "engine/render/Lighting.h"
#include "engine/render/OrbitCamera.h"
#include "engine/format/de/ProjectRecord.h"

namespace glyptane::engine {

struct FrameRecord {
    Matrix4 viewProj, view, proj, invProj, lightViewProj;
    float camPos[4], lightDir[4], lightColor[4], background[4], viewport[4], params[4], params2[4], jitter[4];
    float sh[9][4];
    float debug[4];
};
static_assert(sizeof(FrameRecord) == 608);

struct ObjectRecord {
    Matrix4 model, normalMatrix;
    float baseColor[4];
    float surface[4];
};
static_assert(sizeof(ObjectRecord) == 160);

struct FrameInputs {
    OrbitCamera camera;
    uint32_t width = 1, height = 1;
    LookSettings look;
    BoundingBox sceneBox;  // world box of every drawn object (may be empty)
    bool encodeSrgb = true;
};

FrameRecord buildFrameRecord(const FrameInputs& inputs);
ObjectRecord buildObjectRecord(const Matrix4& model, const ProjectMaterial& material);

// The key light's view-projection for a scene box: eye at c + L 2R looking at the centre c (up Z, or X
// when |L.z| > 0.99), orthographic +-R, depth 0 .. 1 over 4R, with R = max(10, half the diagonal) x 1.4
// and the box (-10, -10, -10) .. (10, 10, 10) standing in for an empty scene.
Matrix4 keyLightViewProjection(const BoundingBox& sceneBox);

Matrix4 multiply(const Matrix4& a, const Matrix4& b);

}  // namespace glyptane::engine
