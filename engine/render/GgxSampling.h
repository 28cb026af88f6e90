#pragma once
// Sampling helpers shared by the split-sum table and the prefiltered environment: the Hammersley point
// set (i / n, bit-reversed i) and GGX importance sampling of half-vectors around +Z.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace glyptane::engine::ggx {

inline constexpr double kPi = 3.14159265358979323846;

// The van der Corput radical inverse in base 2 of i, in [0, 1).
inline double radicalInverse(uint32_t bits) {
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return double(bits) * 2.3283064365386963e-10;  // / 2^32
}

struct HalfVector {
    double x, y, z;
};

// Half-vector i of n drawn from the GGX distribution of width alpha around +Z (density D(h) h.z) at the
// Hammersley point (i / n, radicalInverse(i)).
inline HalfVector halfVector(uint32_t i, uint32_t n, double alpha) {
    const double u1 = double(i) / n;
    const double u2 = radicalInverse(i);
    const double phi = 2 * kPi * u1;
    const double cosTheta = std::sqrt((1 - u2) / (1 + (alpha * alpha - 1) * u2));
    const double sinTheta = std::sqrt(std::max(0.0, 1 - cosTheta * cosTheta));
    return {sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
}

}  // namespace glyptane::engine::ggx
