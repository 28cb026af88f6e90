#include "engine/brush/BrushSettings.h"

#include <algorithm>
#include <cmath>

namespace glyptane::engine {

BrushSettings makeBrush(std::string_view kind, float radius, float strength, double symmetry) {
    BrushSettings brush;
    brush.kind = kind == "inflate" ? BrushKind::inflate
                 : kind == "smooth"  ? BrushKind::smooth
                 : kind == "flatten" ? BrushKind::flatten
                                     : BrushKind::draw;
    brush.radius = std::isnan(radius) ? 0.1f : std::max(radius, 0.1f);
    // an infinite radius would make every dab cover the whole mesh forever; the largest float is as wide
    if (std::isinf(brush.radius)) brush.radius = 3.4e38f;
    brush.strength = std::isnan(strength) ? 0.0f : std::clamp(strength, -1.0f, 1.0f);
    // NaN compares unequal to 0 and turns the mirror on, as any non-zero value does
    brush.mirror = {symmetry != 0, false, false};
    return brush;
}

}  // namespace glyptane::engine
