/*
 * Defines a procedural studio sky and turns a radiance function into the two forms used for
 * lighting: a cube map whose levels are blurred for rising roughness, and a few spherical-harmonic
 * coefficients for diffuse light. The cube path picks a direction per texel and averages the
 * radiance around it with a kernel built once per level. The diffuse path sums the radiance over
 * the whole sphere, projects it on shBasis and is read back by evaluateSh. Both take any radiance
 * function, and studioSkySh applies the second to the sky.
 */
#include "engine/render/Environment.h"

#include <algorithm>
#include <cmath>

#include "engine/render/GgxSampling.h"
#include "engine/render/Lighting.h"

namespace glyptane::engine {

// Ties the lighting constants to the number of levels stored here: changing one alone stops the
// build.
static_assert(lighting::kHighestPrefilteredMip == kEnvMipLevels - 1);

namespace {

constexpr Vec3 kZenith{0.80f, 0.84f, 0.92f};
constexpr Vec3 kFloor{0.22f, 0.20f, 0.18f};
constexpr float kHorizon = 0.62f;
constexpr float kKeyLobeIntensity = 6.0f, kKeyLobeWidth = 0.12f;
constexpr Vec3 kFillLobeTowards{-0.6f, 0.9f, 0.5f};
constexpr Vec3 kFillLobeColor{0.90f * 3.0f, 0.95f * 3.0f, 1.0f * 3.0f};
constexpr float kFillLobeWidth = 0.06f;

// smoothstep of c = clamp((d.a - (1 - w)) / w, 0, 1): 1 on the axis, 0 beyond the cone cos = 1 - w
float lobe(Vec3 d, Vec3 axis, float width) {
    // With width 0.12 the lobe starts at a cosine of 0.88. At 0.94 c is 0.5, and so is the result.
    const float c = std::clamp((dot(d, axis) - (1 - width)) / width, 0.0f, 1.0f);
    return c * c * (3 - 2 * c);
}

Vec3 mix(float a, Vec3 b, float t) { return Vec3{a, a, a} * (1 - t) + b * t; }

// An orthonormal frame around a unit normal (Duff et al. 2017), continuous except across n.z = 0.
void frameAround(Vec3 n, Vec3& t, Vec3& b) {
    // Taking the sign of n.z keeps the divisor at least 1 in size: for n.z = -1 it is -2, where a
    // fixed +1 would divide by zero.
    const float sign = std::copysign(1.0f, n.z);
    const float a = -1.0f / (sign + n.z);
    const float c = n.x * n.y * a;
    t = {1 + sign * n.x * n.x * a, sign * c, -sign * n.x};
    b = {c, sign + n.y * n.y * a, -n.y};
}

// The reflected directions of one level's half-vectors in the normal's frame (n = v = +Z), with their
// cosine to the normal; those at or below the horizon are left out.
struct PrefilterKernel {
    std::vector<Vec3> directions;
    std::vector<float> weights;
    double weightSum = 0;
};

PrefilterKernel prefilterKernel(int level) {
    const double r = double(level) / (kEnvMipLevels - 1);
    // Level maps linearly to roughness, from 0 at the first level to 1 at the last, and alpha is
    // its square. The floor keeps the distribution from collapsing to zero width.
    const double alpha = std::max(0.0001, r * r);
    PrefilterKernel k;
    for (int i = 0; i < kPrefilterSamples; ++i) {
        const ggx::HalfVector h = ggx::halfVector(uint32_t(i), kPrefilterSamples, alpha);
        const double cosine = 2 * h.z * h.z - 1;  // l = 2 (v.h) h - v with v = n = +Z
        if (cosine <= 0) continue;
        k.directions.push_back(Vec3{float(2 * h.z * h.x), float(2 * h.z * h.y), float(cosine)});
        // Samples are weighted by their cosine to the normal, so grazing directions count less.
        k.weights.push_back(float(cosine));
        k.weightSum += cosine;
    }
    // Keeps the division in filtered() defined even if no direction was kept.
    k.weightSum = std::max(k.weightSum, 0.000001);
    return k;
}

// Turns the kernel from the +Z frame to n, so one kernel serves every texel of a level. Dividing
// by the weight sum means a uniform radiance comes out unchanged, up to rounding.
Vec3 filtered(const Radiance& radiance, const PrefilterKernel& k, Vec3 n) {
    Vec3 t, b;
    frameAround(n, t, b);
    double r = 0, g = 0, bl = 0;
    for (size_t s = 0; s < k.directions.size(); ++s) {
        const Vec3 l = k.directions[s];
        const Vec3 value = radiance(t * l.x + b * l.y + n * l.z);
        const double w = k.weights[s];
        r += value.x * w;
        g += value.y * w;
        bl += value.z * w;
    }
    return Vec3{float(r / k.weightSum), float(g / k.weightSum), float(bl / k.weightSum)};
}

}  // namespace

Vec3 studioSky(Vec3 d) {
    static const Vec3 key = normalizedOrZero(lighting::kKeyLightTowards);
    static const Vec3 fill = normalizedOrZero(kFillLobeTowards);
    // Each branch hands pow a non-negative base, since a negative one with a fractional exponent
    // would give NaN. At d.z = 0 both branches yield the horizon grey, so the halves meet without
    // a seam.
    Vec3 c = d.z >= 0 ? mix(kHorizon, kZenith, std::pow(d.z, 0.6f)) : mix(kHorizon, kFloor, std::pow(-d.z, 0.4f));
    const float k = kKeyLobeIntensity * lobe(d, key, kKeyLobeWidth);
    c += Vec3{k, k, k};
    const float f = lobe(d, fill, kFillLobeWidth);
    c += Vec3{kFillLobeColor.x * f, kFillLobeColor.y * f, kFillLobeColor.z * f};
    return c;
}

Vec3 cubeTexelDirection(int face, int i, int j, int size) {
    // Samples texel centres: for size 4, i = 0 gives -0.75 and i = 3 gives 0.75, so no direction
    // falls on a face's edge.
    const float s = 2 * (float(i) + 0.5f) / float(size) - 1;
    const float t = 2 * (float(j) + 0.5f) / float(size) - 1;
    Vec3 d;
    // Faces run +X, -X, +Y, -Y, +Z, -Z. The signs of s and t set how each face is oriented, so
    // changing one would flip that face.
    switch (face) {
        case 0: d = {1, -t, -s}; break;
        case 1: d = {-1, -t, s}; break;
        case 2: d = {s, 1, t}; break;
        case 3: d = {s, -1, -t}; break;
        case 4: d = {s, -t, 1}; break;
        default: d = {-s, -t, -1}; break;
    }
    return normalizedOrZero(d);
}

Vec3 prefilteredRadiance(const Radiance& radiance, Vec3 n, int level) {
    // The first level is the unblurred mirror reflection, so a single lookup is enough.
    if (level == 0) return radiance(n);
    // Builds the kernel on every call, which suits single lookups. prefilteredEnvironment reuses
    // one kernel across a level.
    return filtered(radiance, prefilterKernel(level), n);
}

size_t EnvironmentCube::levelOffset(int level) {
    size_t offset = 0;
    // Six square faces of four floats per texel: a level 16 texels wide would take 6 x 16 x 16 x 4
    // = 6144 floats.
    for (int l = 0; l < level; ++l) offset += size_t(6 * levelSize(l) * levelSize(l) * 4);
    return offset;
}

Vec3 EnvironmentCube::texel(int level, int face, int i, int j) const {
    const int size = levelSize(level);
    const float* p = &texels[levelOffset(level) + size_t(((face * size + j) * size + i) * 4)];
    return {p[0], p[1], p[2]};
}

EnvironmentCube prefilteredEnvironment(const Radiance& radiance) {
    EnvironmentCube cube;
    cube.texels.resize(EnvironmentCube::floatCount());
    // The pointer just runs on, so the loop order of level, face, row and column must match the
    // indexing in levelOffset and texel().
    float* out = cube.texels.data();
    for (int level = 0; level < kEnvMipLevels; ++level) {
        const int size = EnvironmentCube::levelSize(level);
        const PrefilterKernel kernel = level ? prefilterKernel(level) : PrefilterKernel{};
        for (int face = 0; face < 6; ++face)
            for (int j = 0; j < size; ++j)
                for (int i = 0; i < size; ++i) {
                    const Vec3 n = cubeTexelDirection(face, i, j, size);
                    const Vec3 c = level ? filtered(radiance, kernel, n) : radiance(n);
                    *out++ = c.x;
                    *out++ = c.y;
                    *out++ = c.z;
                    *out++ = 1;
                }
    }
    return cube;
}

// The order matters: irradianceSh picks its band factor by index, with 0 the constant, 1 to 3 the
// linear terms and 4 to 8 the quadratic ones. The direction has to be of unit length.
std::array<float, kShCoefficients> shBasis(Vec3 d) {
    const auto& k = kShBasisConstants;
    return {k[0],
            k[1] * d.y,
            k[1] * d.z,
            k[1] * d.x,
            k[2] * d.x * d.y,
            k[2] * d.y * d.z,
            k[3] * (3 * d.z * d.z - 1),
            k[2] * d.x * d.z,
            k[4] * (d.x * d.x - d.y * d.y)};
}

ShCoefficients irradianceSh(const Radiance& radiance) {
    // phi spans twice the range of theta, so twice the cells give both the same step.
    constexpr int kPhiCells = 2 * kShThetaCells;
    const double cell = ggx::kPi / kShThetaCells;  // both angles step by pi / 64
    std::array<Vec3d, kShCoefficients> sum{};
    for (int a = 0; a < kShThetaCells; ++a) {
        const double theta = (a + 0.5) * cell;
        // The solid angle of the cell, which shrinks towards the poles. Over the sphere the
        // weights add up to about 4 pi.
        const double weight = std::sin(theta) * cell * cell;
        for (int b = 0; b < kPhiCells; ++b) {
            const double phi = (b + 0.5) * cell;
            const Vec3 d{float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)), float(std::cos(theta))};
            const Vec3d value = Vec3d(radiance(d)) * weight;
            const auto y = shBasis(d);
            for (int k = 0; k < kShCoefficients; ++k) sum[size_t(k)] += value * double(y[size_t(k)]);
        }
    }
    ShCoefficients sh;
    for (int k = 0; k < kShCoefficients; ++k) {
        // The cosine's own factors are pi, 2 pi / 3 and pi / 4. With pi divided out, evaluateSh
        // returns irradiance over pi.
        const double band = k == 0 ? 1.0 : k < 4 ? 2.0 / 3.0 : 0.25;  // the clamped cosine's bands over pi
        sh[size_t(k)] = (sum[size_t(k)] * band).toFloat();
    }
    return sh;
}

Vec3 evaluateSh(const ShCoefficients& sh, Vec3 n) {
    const auto y = shBasis(n);
    Vec3 out;
    for (int k = 0; k < kShCoefficients; ++k) out += sh[size_t(k)] * y[size_t(k)];
    return out;
}

const ShCoefficients& studioSkySh() {
    // Computed on the first call and kept, as it takes 64 x 128 = 8192 sky evaluations. Later
    // calls return a reference to the same object.
    static const ShCoefficients sh = irradianceSh(studioSky);
    return sh;
}

}  // namespace glyptane::engine
