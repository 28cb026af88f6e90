// The lighting environment against independent integration: the spherical harmonics against closed
// forms and a Fibonacci-sphere quadrature, prefiltered texels and the split-sum table against fine
// deterministic quadratures of the integrals their sample estimates approximate.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/EnvBrdfLut.h"
#include "engine/render/Environment.h"
#include "engine/render/FrameRecord.h"

namespace glyptane::engine {
namespace {

constexpr double kPi = 3.14159265358979323846;

Vec3d unit(double x, double y, double z) { return normalizedOrZero(Vec3d{x, y, z}); }

// sum over N equal-area points of f(direction) x 4 pi / N
template <class F>
void fibonacciSphere(int n, F&& f) {
    const double golden = kPi * (3 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double z = 1 - (2 * i + 1.0) / n;
        const double r = std::sqrt(std::max(0.0, 1 - z * z));
        f(Vec3d{r * std::cos(golden * i), r * std::sin(golden * i), z}, 4 * kPi / n);
    }
}

// By the Funk-Hecke theorem a radiance made of band-l harmonics has the irradiance (over pi) of the same
// harmonics scaled by 1, 2/3 and 1/4 for bands 0, 1 and 2; nine coefficients hold such radiance exactly.
TEST(Environment, IrradianceOfLowBandRadianceHasItsClosedForm) {
    const Radiance radiance = [](Vec3 d) {
        return Vec3{1 + 0.5f * d.x - 0.3f * d.y + 0.2f * d.z, d.x * d.y + 0.4f * (3 * d.z * d.z - 1), 2 + d.x * d.x - d.y * d.y};
    };
    const ShCoefficients sh = irradianceSh(radiance);
    for (Vec3d n : {Vec3d{0, 0, 1}, Vec3d{0, 0, -1}, unit(1, 1, 0), unit(0.3, -0.8, 0.5), unit(-0.6, 0.2, -0.77)}) {
        const Vec3 e = evaluateSh(sh, n.toFloat());
        EXPECT_NEAR(e.x, 1 + 2.0 / 3 * (0.5 * n.x - 0.3 * n.y + 0.2 * n.z), 2e-3);
        EXPECT_NEAR(e.y, 0.25 * (n.x * n.y + 0.4 * (3 * n.z * n.z - 1)), 2e-3);
        EXPECT_NEAR(e.z, 2 + 0.25 * (n.x * n.x - n.y * n.y), 2e-3);
    }
}

TEST(Environment, StudioSkyCoefficientsMatchAFibonacciSphereQuadrature) {
    // the nine real basis functions, band factors 1, 2/3, 1/4
    auto basis = [](Vec3d d) {
        return std::array<double, 9>{0.282095, 0.488603 * d.y, 0.488603 * d.z, 0.488603 * d.x, 1.092548 * d.x * d.y,
                                     1.092548 * d.y * d.z, 0.315392 * (3 * d.z * d.z - 1), 1.092548 * d.x * d.z,
                                     0.546274 * (d.x * d.x - d.y * d.y)};
    };
    const double band[9] = {1, 2.0 / 3, 2.0 / 3, 2.0 / 3, 0.25, 0.25, 0.25, 0.25, 0.25};
    std::array<Vec3d, 9> expected{};
    fibonacciSphere(400000, [&](Vec3d d, double w) {
        const Vec3d value = Vec3d(studioSky(d.toFloat())) * w;
        const auto y = basis(d);
        for (size_t k = 0; k < 9; ++k) expected[k] += value * (y[k] * band[k]);
    });
    const ShCoefficients& sh = studioSkySh();
    for (size_t k = 0; k < 9; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(sh[k][c], expected[k][c], 2e-3) << "coefficient " << k << " channel " << c;
    // the frame record carries them
    const FrameRecord f = buildFrameRecord(FrameInputs{});
    for (size_t k = 0; k < 9; ++k) EXPECT_EQ((Vec3{f.sh[k][0], f.sh[k][1], f.sh[k][2]}), sh[k]);
}

// Nine coefficients only approximate the irradiance of a sky with bright lobes; they stay within a few
// percent of the cosine-weighted integral itself.
TEST(Environment, StudioSkyHarmonicsApproximateItsIrradiance) {
    const ShCoefficients& sh = studioSkySh();
    for (Vec3d n : {Vec3d{0, 0, 1}, Vec3d{0, 0, -1}, unit(1, 0, 0), unit(0.35, -0.45, 1), unit(-0.6, 0.9, 0.5), unit(0.2, 0.7, -0.3)}) {
        Vec3d irradiance;
        fibonacciSphere(200000, [&](Vec3d d, double w) {
            irradiance += Vec3d(studioSky(d.toFloat())) * (std::max(0.0, dot(d, n)) * w / kPi);
        });
        const Vec3 e = evaluateSh(sh, n.toFloat());
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(e[c], irradiance[c], 0.06 * irradiance[c]) << n.x << " " << n.y << " " << n.z;
    }
}

// The texel directions follow the cube-map face table both graphics interfaces sample with: the major
// axis picks the face, (sc, tc) give the column and row.
TEST(Environment, CubeTexelDirectionsFollowTheFaceTable) {
    for (int face = 0; face < 6; ++face)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                const Vec3 d = cubeTexelDirection(face, i, j, 8);
                EXPECT_NEAR(length(d), 1, 1e-6);
                const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
                int found;
                float sc, tc, ma;
                if (ax >= ay && ax >= az) {
                    found = d.x > 0 ? 0 : 1, sc = d.x > 0 ? -d.z : d.z, tc = -d.y, ma = ax;
                } else if (ay >= az) {
                    found = d.y > 0 ? 2 : 3, sc = d.x, tc = d.y > 0 ? d.z : -d.z, ma = ay;
                } else {
                    found = d.z > 0 ? 4 : 5, sc = d.z > 0 ? d.x : -d.x, tc = -d.y, ma = az;
                }
                EXPECT_EQ(found, face);
                EXPECT_NEAR((sc / ma + 1) / 2 * 8, i + 0.5, 1e-4);
                EXPECT_NEAR((tc / ma + 1) / 2 * 8, j + 0.5, 1e-4);
            }
}

// The prefiltered value of level L around n is the ratio of two integrals over half-vectors h with the
// GGX density D(h) (n.h), of the radiance at l = reflect(-n, h) times (n.l)+ and of (n.l)+ alone; here
// they are summed on a fine (theta, phi) grid around n.
Vec3d prefilterByQuadrature(Vec3d n, int level) {
    const double r = level / 5.0, alpha = std::max(0.0001, r * r), a2 = alpha * alpha;
    Vec3d t = normalizedOrZero(cross(std::fabs(n.z) < 0.9 ? Vec3d{0, 0, 1} : Vec3d{1, 0, 0}, n));
    const Vec3d b = cross(n, t);
    const int thetaSteps = 3000, phiSteps = 256;
    Vec3d sum;
    double weights = 0;
    for (int a = 0; a < thetaSteps; ++a) {
        const double theta = (a + 0.5) * (kPi / 2) / thetaSteps;
        const double c = std::cos(theta), s = std::sin(theta);
        const double dd = c * c * (a2 - 1) + 1;
        const double density = a2 / (kPi * dd * dd) * c * s;
        const double nl = 2 * c * c - 1;
        if (nl <= 0) continue;
        for (int p = 0; p < phiSteps; ++p) {
            const double phi = (p + 0.5) * 2 * kPi / phiSteps;
            const Vec3d h = t * (s * std::cos(phi)) + b * (s * std::sin(phi)) + n * c;
            const Vec3d l = h * (2 * c) - n;
            sum += Vec3d(studioSky(l.toFloat())) * (density * nl);
            weights += density * nl;
        }
    }
    return sum / weights;
}

TEST(Environment, PrefilteredTexelsMatchTheGgxIntegral) {
    const EnvironmentCube cube = prefilteredEnvironment(studioSky);
    ASSERT_EQ(cube.texels.size(), size_t(4 * 6 * (64 * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2)));
    // level 0 is the sky itself, alpha 1
    for (auto [face, i, j] : {std::array{0, 0, 0}, {4, 31, 40}, {5, 63, 63}, {3, 10, 50}}) {
        EXPECT_EQ(cube.texel(0, face, i, j), studioSky(cubeTexelDirection(face, i, j, 64)));
        EXPECT_EQ(cube.texels[EnvironmentCube::levelOffset(0) + size_t(((face * 64 + j) * 64 + i) * 4 + 3)], 1.0f);
    }
    struct Case {
        int level, face, i, j;
        double tolerance;  // relative: the error of 96 samples, which grows with the lobe's width
    };
    // the zenith, the horizon, the key lobe's axis and the floor at several levels; at level 5 (alpha 1)
    // 96 samples see the narrow bright key lobe only by chance, so the texel beside it is 14 % off the
    // integral while smooth regions stay within 2 %
    for (Case c : {Case{1, 4, 16, 16, 0.01}, Case{3, 0, 4, 4, 0.02}, Case{3, 4, 5, 5, 0.03}, Case{1, 4, 21, 23, 0.01},
                   Case{2, 5, 5, 9, 0.01}, Case{5, 5, 0, 0, 0.03}, Case{5, 4, 1, 1, 0.16}}) {
        const int size = EnvironmentCube::levelSize(c.level);
        const Vec3 n = cubeTexelDirection(c.face, c.i, c.j, size);
        const Vec3 texel = cube.texel(c.level, c.face, c.i, c.j);
        const Vec3d expected = prefilterByQuadrature(Vec3d(n), c.level);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(texel[k], expected[k], c.tolerance * expected[k]) << "level " << c.level << " face " << c.face;
        EXPECT_EQ(prefilteredRadiance(studioSky, n, c.level), texel);
    }
}

// scale and bias of the split-sum table are the integrals over half-vectors of
// D(h) G(n.v, n.l) (v.h) / (n.v) times (1 - Fc) and Fc, with Fc = (1 - v.h)^5 and Smith G with
// k = roughness^2 / 2, where n.l > 0 (here on a fine grid; the view lies in the xz plane, so phi runs
// over half the circle twice weighted).
std::pair<double, double> envBrdfByQuadrature(double nv, double roughness) {
    const double alpha = roughness * roughness, a2 = alpha * alpha, k = roughness * roughness / 2;
    const double vx = std::sqrt(1 - nv * nv);
    auto g1 = [&](double x) { return x / (x * (1 - k) + k); };
    const int thetaSteps = 4000, phiSteps = 400;
    double scale = 0, bias = 0;
    for (int a = 0; a < thetaSteps; ++a) {
        const double theta = (a + 0.5) * (kPi / 2) / thetaSteps;
        const double c = std::cos(theta), s = std::sin(theta);
        const double dd = c * c * (a2 - 1) + 1;
        const double d = a2 / (kPi * dd * dd);
        for (int p = 0; p < phiSteps; ++p) {
            const double phi = (p + 0.5) * kPi / phiSteps;
            const double vh = vx * s * std::cos(phi) + nv * c;
            const double nl = 2 * vh * c - nv;
            if (nl <= 0 || vh <= 0) continue;
            const double w = d * g1(nv) * g1(nl) * vh / nv * s * (kPi / thetaSteps / 2) * (kPi / phiSteps) * 2;
            const double fc = std::pow(1 - vh, 5);
            scale += w * (1 - fc);
            bias += w * fc;
        }
    }
    return {scale, bias};
}

TEST(Environment, SplitSumTableMatchesTheGgxIntegral) {
    const std::vector<float> lut = computeEnvBrdfLut();
    ASSERT_EQ(lut.size(), size_t(32 * 32 * 2));
    for (auto [i, j] : {std::pair{16, 16}, {3, 8}, {28, 28}, {31, 6}, {1, 31}, {8, 20}}) {
        const auto [scale, bias] = envBrdfByQuadrature((i + 0.5) / 32, (j + 0.5) / 32);
        // 128 samples per texel: within 1.5 % of the integrals
        EXPECT_NEAR(lut[size_t((j * 32 + i) * 2)], scale, 0.015) << i << ", " << j;
        EXPECT_NEAR(lut[size_t((j * 32 + i) * 2 + 1)], bias, 0.004) << i << ", " << j;
    }
    // a nearly mirror-like surface (the first row) reflects everything, with Schlick's Fresnel at v.h = n.v
    for (int i = 8; i < 32; ++i) {
        const double nv = (i + 0.5) / 32;
        EXPECT_NEAR(lut[size_t(i * 2)] + lut[size_t(i * 2 + 1)], 1, 3e-3) << i;
        EXPECT_NEAR(lut[size_t(i * 2 + 1)], std::pow(1 - nv, 5), 2e-3) << i;
    }
}

}  // namespace
}  // namespace glyptane::engine
