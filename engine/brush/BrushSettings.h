#pragma once
// The brush a stroke uses: kind, radius (world millimetres), strength (-1 .. 1), mirror flags per axis
// (object space) and the dab spacing as a fraction of the radius.
#include <array>
#include <string_view>

namespace glyptane::engine {

enum class BrushKind { draw = 0, inflate = 1, smooth = 2, flatten = 3 };

struct BrushSettings {
    static constexpr float kSpacing = 0.25f;

    BrushKind kind = BrushKind::draw;
    float radius = 4;
    float strength = 0.6f;
    std::array<bool, 3> mirror{true, false, false};
    float spacing = kSpacing;
};

// setBrush's rules: "inflate", "smooth", "flatten" select those kinds and any other text draw; a NaN
// radius becomes 0.1 and no radius is below 0.1; strength is clamped to -1 .. 1 (NaN: 0); the X mirror is
// on when symmetry is non-zero, Y and Z are off.
BrushSettings makeBrush(std::string_view kind, float radius, float strength, double symmetry);

}  // namespace glyptane::engine
