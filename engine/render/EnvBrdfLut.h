#pragma once
// The split-sum lookup table of the GGX specular response ("envbrdf lut"): 32 x 32 texels, u = N.V
// ((i + 0.5) / 32, at least 0.001) across, v = roughness ((j + 0.5) / 32) down; 128 Hammersley samples
// per texel, GGX importance sampling with alpha = roughness^2, Smith geometry with k = roughness^2 / 2.
// Each texel holds (scale, bias): the specular response to F0 is F0 scale + bias. The shading's
// multiple-scattering compensation reads it too, so it is computed once at start.
#include <vector>

namespace glyptane::engine {

inline constexpr int kEnvBrdfSize = 32;

// 2 floats per texel, rows of increasing roughness, each row of increasing N.V.
std::vector<float> computeEnvBrdfLut();

}  // namespace glyptane::engine
