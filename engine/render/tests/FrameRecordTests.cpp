// What the shaders read: camera and light matrices, lighting values, object records, the lookup table
// and the grid.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/EnvBrdfLut.h"
#include "engine/render/FrameRecord.h"
#include "engine/render/Grid.h"

namespace glyptane::engine {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Elements are read column by column, so m[4 * c + r] is row r of column c and the translation
// sits at 12 to 14. The result is not divided by w; callers that need pixels do that themselves.
std::array<float, 4> apply(const Matrix4& m, Vec3 p) {
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r) out[size_t(r)] = m[size_t(r)] * p.x + m[size_t(4 + r)] * p.y + m[size_t(8 + r)] * p.z + m[size_t(12 + r)];
    return out;
}

// The point a picking ray reaches projects back onto the pixel it was cast through, so what is drawn
// and what is picked agree, in both projections.
TEST(FrameRecord, PickingRaysProjectBackOntoTheirPixels) {
    for (bool ortho : {false, true}) {
        FrameInputs in;
        in.camera.isOrthographic = ortho;
        in.camera.yawDegrees = 20;
        in.camera.pitchDegrees = 40;
        in.width = 300;
        in.height = 200;
        const FrameRecord f = buildFrameRecord(in);
        for (auto [x, y] : {std::pair{150.0f, 100.0f}, {0.0f, 0.0f}, {299.0f, 17.0f}, {40.0f, 180.0f}}) {
            const Ray ray = cameraRay(in.camera, x, y, 300, 200);
            const Vec3 point = ray.origin + ray.direction * (ortho ? 10100.0f : 90.0f);
            const auto clip = apply(f.viewProj, point);
            // Clip x / w runs from -1 to 1 across 300 pixels, so the middle gives (0 + 1) / 2 *
            // 300 = 150. Rows count downwards while clip y points up, hence the 1 - y in the next
            // check.
            EXPECT_NEAR((clip[0] / clip[3] + 1) / 2 * 300, x, 1e-2) << ortho;
            EXPECT_NEAR((1 - clip[1] / clip[3]) / 2 * 200, y, 1e-2) << ortho;
            const float depth = clip[2] / clip[3];
            // Visible depth runs from 0 to 1, not from -1 to 1, so a point outside this range
            // would be clipped although its pixel agrees.
            EXPECT_GT(depth, 0);
            EXPECT_LT(depth, 1);
        }
    }
}

TEST(FrameRecord, CarriesTheEyeLightBackgroundViewportAndSwitches) {
    FrameInputs in;
    in.width = 640;
    in.height = 480;
    in.look.toneMap = ToneMap::aces;
    in.look.ssao = false;
    in.sceneBox = BoundingBox{{-5, -5, -2}, {5, 5, 8}};
    in.encodeSrgb = true;
    const FrameRecord f = buildFrameRecord(in);
    // default camera: target (0, 0, 10), distance 120, yaw 35, pitch 25
    const double cp = std::cos(25 * kPi / 180), sp = std::sin(25 * kPi / 180), sy = std::sin(35 * kPi / 180),
                 cy = std::cos(35 * kPi / 180);
    // The eye is the target plus distance times (cos pitch sin yaw, -cos pitch cos yaw, sin
    // pitch), here about (62.38, -89.09, 60.71). With yaw 0 it would stand on the negative y side.
    EXPECT_NEAR(f.camPos[0], 120 * cp * sy, 1e-3);
    EXPECT_NEAR(f.camPos[1], -120 * cp * cy, 1e-3);
    EXPECT_NEAR(f.camPos[2], 10 + 120 * sp, 1e-3);
    // The direction is (0.35, -0.45, 1) brought to unit length: the length is sqrt(1.325), about
    // 1.151, so z becomes about 0.869.
    const double l = std::sqrt(0.35 * 0.35 + 0.45 * 0.45 + 1.0);
    EXPECT_NEAR(f.lightDir[0], 0.35 / l, 1e-6);
    EXPECT_NEAR(f.lightDir[1], -0.45 / l, 1e-6);
    EXPECT_NEAR(f.lightDir[2], 1.0 / l, 1e-6);
    EXPECT_NEAR(f.lightColor[0], 2.6, 1e-6);
    EXPECT_NEAR(f.lightColor[1], 0.97 * 2.6, 1e-6);
    EXPECT_NEAR(f.lightColor[2], 0.93 * 2.6, 1e-6);
    EXPECT_NEAR(f.background[0], 0.8480884, 1e-6);  // sRGB 0.93 in linear light
    EXPECT_NEAR(f.background[2], 0.8688995, 1e-6);  // sRGB 0.94
    EXPECT_EQ((std::array<float, 4>{f.viewport[0], f.viewport[1], f.viewport[2], f.viewport[3]}),
              (std::array<float, 4>{640, 480, 1.0f / 640, 1.0f / 480}));
    // These slots hold small whole numbers, which a float stores exactly, so they are compared
    // without a tolerance.
    EXPECT_EQ((std::array<float, 4>{f.params[0], f.params[1], f.params[2], f.params[3]}), (std::array<float, 4>{1, 0, 1, 5}));
    EXPECT_EQ((std::array<float, 4>{f.params2[0], f.params2[1], f.params2[2], f.params2[3]}), (std::array<float, 4>{1, 1, -2, 6}));
}

TEST(FrameRecord, TheKeyLightSeesTheWholeSceneBox) {
    const BoundingBox box{{-30, -10, 0}, {50, 20, 40}};
    const Matrix4 light = keyLightViewProjection(box);
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the counter chooses max or min on one axis: corner 5 is binary 101 and gives
        // (50, -10, 40).
        const Vec3 p{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y, corner & 4 ? box.max.z : box.min.z};
        const auto clip = apply(light, p);
        // The components are compared without dividing by w, which takes w to be 1, as in an
        // orthographic light projection.
        EXPECT_LE(std::fabs(clip[0]), 1);
        EXPECT_LE(std::fabs(clip[1]), 1);
        EXPECT_GT(clip[2], 0);
        EXPECT_LT(clip[2], 1);
    }
    // towards the light is nearer: the top of the box has the smaller depth
    EXPECT_LT(apply(light, {10, 5, 40})[2], apply(light, {10, 5, 0})[2]);
}

TEST(ObjectRecord, ConvertsTheColourToLinearAndInvertsTheModelForNormals) {
    ProjectMaterial material;
    // The channels cover the cases of the sRGB curve: 1 stays 1, 0.5 takes the power branch, ((0.5
    // + 0.055) / 1.055)^2.4 = 0.2140, and 0.04 lies below the 0.04045 threshold, so it is only
    // divided by 12.92. Alpha is not a colour and must pass unchanged.
    material.baseColor = {1, 0.5f, 0.04f, 0.25f};
    material.metallic = 0.75f;
    material.roughness = 0.125f;
    // Scale (2, 4, 1) with translation (7, 8, 9), written column by column. The scale is uneven
    // because only then do normals need a matrix whose directions differ from the model's.
    const Matrix4 model{2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    const ObjectRecord o = buildObjectRecord(model, material);
    EXPECT_EQ(o.model, model);
    EXPECT_FLOAT_EQ(o.baseColor[0], 1);
    EXPECT_NEAR(o.baseColor[1], 0.21404114, 1e-6);
    EXPECT_FLOAT_EQ(o.baseColor[2], 0.04f / 12.92f);
    EXPECT_EQ(o.baseColor[3], 0.25f);
    EXPECT_EQ((std::array<float, 4>{o.surface[0], o.surface[1], o.surface[2], o.surface[3]}),
              (std::array<float, 4>{0.75f, 0.125f, 0, 0}));
    // transposed inverse: the linear part is diag(1/2, 1/4, 1); the translation ends up in the last row
    EXPECT_FLOAT_EQ(o.normalMatrix[0], 0.5f);
    EXPECT_FLOAT_EQ(o.normalMatrix[5], 0.25f);
    EXPECT_FLOAT_EQ(o.normalMatrix[10], 1);
    // The inverse moves by minus each offset over its axis scale: -7 / 2, -8 / 4 and -9 / 1.
    // Transposing carries these from 12, 13 and 14 to 3, 7 and 11.
    EXPECT_FLOAT_EQ(o.normalMatrix[3], -3.5f);
    EXPECT_FLOAT_EQ(o.normalMatrix[7], -2);
    EXPECT_FLOAT_EQ(o.normalMatrix[11], -9);
}

TEST(EnvBrdfLut, StaysWithinEnergyBoundsAndLosesEnergyWithRoughness) {
    const std::vector<float> lut = computeEnvBrdfLut();
    ASSERT_EQ(lut.size(), 32u * 32u * 2u);
    // Two floats per texel, scale then bias, with rows following each other: texel(31, 0) reads
    // elements 62 and 63. Column i grows with n.v and row j with roughness.
    auto texel = [&](int i, int j) { return std::pair{lut[size_t((j * 32 + i) * 2)], lut[size_t((j * 32 + i) * 2 + 1)]}; };
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i) {
            const auto [scale, bias] = texel(i, j);
            EXPECT_GE(scale, 0);
            EXPECT_GE(bias, 0);
            // The sum is what a surface with a head-on reflectance of 1 gives back, so it may pass
            // 1 only by rounding.
            EXPECT_LE(scale + bias, 1.0001f);
        }
    // a nearly smooth surface keeps (almost) all energy at every angle, and head-on adds no Fresnel bias
    for (int i = 0; i < 32; ++i) EXPECT_GT(texel(i, 0).first + texel(i, 0).second, 0.97f) << i;
    // Column 31 stands for n.v = 31.5 / 32, where Schlick's (1 - 0.984)^5 is about 1e-9.
    EXPECT_LT(texel(31, 0).second, 0.01f);
    // away from grazing angles single scattering loses energy steadily as roughness grows
    for (int i : {15, 31})
        for (int j = 1; j < 32; ++j)
            EXPECT_LE(texel(i, j).first + texel(i, j).second, texel(i, j - 1).first + texel(i, j - 1).second + 1e-3f) << i << "," << j;
    EXPECT_LT(texel(2, 31).first + texel(2, 31).second, 0.7f);
}

TEST(Grid, LinesEveryTenMillimetresWithStrongerFifthsAndTheTwoAxes) {
    const std::vector<float> v = gridLineVertices();
    // 84 vertices are 42 lines of two ends: 20 steps without the centre, each with an x and a y
    // line, then the two axes at 80 to 83. The seven floats are the position followed by colour
    // and alpha.
    ASSERT_EQ(v.size(), 84u * 7u);
    auto vertex = [&](size_t i) { return std::vector<float>(v.begin() + long(i * 7), v.begin() + long(i * 7 + 7)); };
    EXPECT_EQ(vertex(0), (std::vector<float>{-100, -100, 0, 0.25f, 0.25f, 0.27f, 0.35f}));  // x = -100, major
    EXPECT_EQ(vertex(1), (std::vector<float>{-100, 100, 0, 0.25f, 0.25f, 0.27f, 0.35f}));
    EXPECT_EQ(vertex(3), (std::vector<float>{100, -100, 0, 0.25f, 0.25f, 0.27f, 0.35f}));  // y = -100
    EXPECT_EQ(vertex(5), (std::vector<float>{-90, 100, 0, 0.30f, 0.30f, 0.32f, 0.18f}));   // x = -90, minor
    EXPECT_EQ(vertex(80), (std::vector<float>{-100, 0, 0, 0.85f, 0.20f, 0.25f, 0.7f}));
    EXPECT_EQ(vertex(83), (std::vector<float>{0, 100, 0, 0.45f, 0.75f, 0.15f, 0.7f}));
    int major = 0;
    // Stepping by two looks at one end of each line, so a line counts once; alpha alone tells a
    // major line from a minor one.
    for (size_t i = 0; i < 80; i += 2) major += vertex(i)[6] == 0.35f;
    EXPECT_EQ(major, 8);  // i = -10, -5, 5, 10, for both directions
    for (size_t i = 0; i < 84; ++i) EXPECT_EQ(vertex(i)[2], 0);
}

}  // namespace
}  // namespace glyptane::engine
