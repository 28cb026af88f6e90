/*
 * Forces a material's numeric fields into range, working on a by-value copy so the caller's
 * material stays unchanged.
 */
#include "core/document/Material.h"

#include <algorithm>
#include <cmath>

namespace glyptane {

namespace {
// Finiteness is tested first: std::clamp would return NaN unchanged and turn infinity into 1.
float clampUnit(float v, float ifNotFinite) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : ifNotFinite; }
}  // namespace

Material sanitized(Material m) {
    m.baseColor.r = clampUnit(m.baseColor.r, 0);
    m.baseColor.g = clampUnit(m.baseColor.g, 0);
    m.baseColor.b = clampUnit(m.baseColor.b, 0);
    m.baseColor.a = clampUnit(m.baseColor.a, 0);
    m.metallic = clampUnit(m.metallic, 0);
    m.roughness = clampUnit(m.roughness, 0.6f);
    return m;
}

}  // namespace glyptane
