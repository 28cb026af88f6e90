/*
 * Integrates the GGX specular response numerically for a grid of view angles and roughnesses. Each
 * texel averages the same set of sampled half-vectors, split into the part that scales F0 and the
 * part added to it.
 */
#include "engine/render/EnvBrdfLut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/render/GgxSampling.h"

namespace glyptane::engine {

namespace {

constexpr int kSamples = 128;

double smithG1(double nDotX, double k) { return nDotX / (nDotX * (1 - k) + k); }

}  // namespace

std::vector<float> computeEnvBrdfLut() {
    std::vector<float> lut(size_t(kEnvBrdfSize * kEnvBrdfSize * 2));
    for (int j = 0; j < kEnvBrdfSize; ++j) {
        const double roughness = (j + 0.5) / kEnvBrdfSize;
        const double alpha = roughness * roughness;
        const double k = roughness * roughness / 2;
        for (int i = 0; i < kEnvBrdfSize; ++i) {
            // The first texel centre is 0.5 / 32 = 0.0156, so the floor matters only for a much
            // larger table.
            const double nDotV = std::max(0.001, (i + 0.5) / kEnvBrdfSize);
            // view direction in the normal's frame, N = +Z
            const double vx = std::sqrt(1 - nDotV * nDotV), vz = nDotV;
            double scale = 0, bias = 0;
            for (int s = 0; s < kSamples; ++s) {
                const ggx::HalfVector h = ggx::halfVector(uint32_t(s), kSamples, alpha);  // h.y drops out: V has none
                const double vDotH = vx * h.x + vz * h.z;
                const double nDotL = 2 * vDotH * h.z - vz;  // L = 2 (V.H) H - V
                // Light from below the surface adds nothing, but the sample still counts in the
                // division by kSamples.
                if (nDotL <= 0) continue;
                const double g = smithG1(nDotV, k) * smithG1(nDotL, k);
                // The GGX distribution cancels against the sampling density, which leaves G (V.H)
                // / (N.H N.V).
                const double visibility = g * std::max(vDotH, 0.0) / (h.z * nDotV);
                const double fresnel = std::pow(1 - std::max(vDotH, 0.0), 5);
                // Schlick's F0 + (1 - F0) f regrouped as F0 (1 - f) + f.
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
