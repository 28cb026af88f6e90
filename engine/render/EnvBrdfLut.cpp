#include "engine/render/EnvBrdfLut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace glyptane::engine {

namespace {

constexpr int kSamples = 128;
constexpr double kPi = 3.14159265358979323846;

double radicalInverse(uint32_t bits) {
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return double(bits) * 2.3283064365386963e-10;  // / 2^32
}

double smithG1(double nDotX, double k) { return nDotX / (nDotX * (1 - k) + k); }

}  // namespace

std::vector<float> computeEnvBrdfLut() {
    std::vector<float> lut(size_t(kEnvBrdfSize * kEnvBrdfSize * 2));
    for (int j = 0; j < kEnvBrdfSize; ++j) {
        const double roughness = (j + 0.5) / kEnvBrdfSize;
        const double alpha = roughness * roughness;
        const double k = roughness * roughness / 2;
        for (int i = 0; i < kEnvBrdfSize; ++i) {
            const double nDotV = std::max(0.001, (i + 0.5) / kEnvBrdfSize);
            // view direction in the normal's frame, N = +Z
            const double vx = std::sqrt(1 - nDotV * nDotV), vz = nDotV;
            double scale = 0, bias = 0;
            for (int s = 0; s < kSamples; ++s) {
                const double u1 = double(s) / kSamples;
                const double u2 = radicalInverse(uint32_t(s));
                const double phi = 2 * kPi * u1;
                const double cosTheta = std::sqrt((1 - u2) / (1 + (alpha * alpha - 1) * u2));
                const double sinTheta = std::sqrt(std::max(0.0, 1 - cosTheta * cosTheta));
                const double hx = sinTheta * std::cos(phi), hz = cosTheta;  // the y part drops out: V has none
                const double vDotH = vx * hx + vz * hz;
                const double lz = 2 * vDotH * hz - vz;  // L = 2 (V.H) H - V
                const double nDotL = lz;
                if (nDotL <= 0) continue;
                const double nDotH = hz;
                const double g = smithG1(nDotV, k) * smithG1(nDotL, k);
                const double visibility = g * std::max(vDotH, 0.0) / (nDotH * nDotV);
                const double fresnel = std::pow(1 - std::max(vDotH, 0.0), 5);
                scale += (1 - fresnel) * visibility;
                bias += fresnel * visibility;
            }
            float* texel = &lut[size_t((j * kEnvBrdfSize + i) * 2)];
            texel[0] = float(scale / kSamples);
            texel[1] = float(bias / kSamples);
        }
    }
    return lut;
}

}  // namespace glyptane::engine
