#pragma once
// The fixed look of the renderer: lighting values, the background, the tone-map choice and the switches.
// The page's shaders get all of these through the frame record; they are defined here only.
#include <string_view>

#include "geometry/Math.h"

namespace glyptane::engine {

namespace lighting {
inline constexpr float kExposure = 1.0f;
inline constexpr Vec3 kBackgroundSrgb{0.93f, 0.93f, 0.94f};
inline constexpr Vec3 kKeyLightTowards{0.35f, -0.45f, 1.0f};  // normalised where used
inline constexpr Vec3 kKeyLightColor{1.0f, 0.97f, 0.93f};
inline constexpr float kKeyLightIntensity = 2.6f;
inline constexpr float kSsaoRadius = 6.0f;        // mm
inline constexpr float kHighestPrefilteredMip = 5;
}  // namespace lighting

enum class ToneMap { agx = 0, aces = 1, linear = 2 };

struct LookSettings {
    ToneMap toneMap = ToneMap::agx;
    bool ssao = true;
    bool shadows = true;
    bool grid = true;
};

// "aces" and "linear" select those tone maps, any other text agx.
ToneMap toneMapFromName(std::string_view name);

// The standard sRGB transfer curve, encoded value (0 .. 1) to linear light.
float srgbToLinear(float c);

}  // namespace glyptane::engine
