/*
 * Matches tone-map names exactly, case included, and decodes sRGB with a linear toe below the
 * power curve.
 */
#include "engine/render/Lighting.h"

#include <cmath>

namespace glyptane::engine {

ToneMap toneMapFromName(std::string_view name) {
    if (name == "aces") return ToneMap::aces;
    if (name == "linear") return ToneMap::linear;
    return ToneMap::agx;
}

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

}  // namespace glyptane::engine
