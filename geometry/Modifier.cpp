/*
 * Looks up names and clamps settings by the case a modifier holds; both name tables are indexed by
 * the variant's position, so their order must match its alternatives.
 */
#include "geometry/Modifier.h"

#include <algorithm>
#include <cmath>

namespace glyptane {

std::string_view modifierCaseName(const Modifier& modifier) {
    static constexpr std::string_view names[] = {"mirror", "subdivision", "array", "solidify"};
    return names[modifier.index()];
}

std::string_view modifierDisplayName(const Modifier& modifier) {
    static constexpr std::string_view names[] = {"Mirror", "Subdivision Surface", "Array", "Solidify"};
    return names[modifier.index()];
}

Modifier sanitize(const Modifier& modifier) {
    // Each overload takes its settings by value, so the clamping edits a copy and the caller's
    // modifier stays as it was.
    struct Visitor {
        Modifier operator()(MirrorSettings s) const {
            if (!std::isfinite(s.mergeDistance)) {
                // NaN becomes 0, while infinity of either sign becomes 0.01.
                s.mergeDistance = std::isnan(s.mergeDistance) ? 0.0f : 0.01f;
            } else {
                s.mergeDistance = std::clamp(s.mergeDistance, 0.0f, 10.0f);
            }
            return s;
        }
        Modifier operator()(SubdivisionSettings s) const {
            s.levels = std::clamp<int64_t>(s.levels, 1, 3);
            return s;
        }
        Modifier operator()(ArraySettings s) const {
            s.count = std::clamp<int64_t>(s.count, 1, 250);
            if (!isFinite(s.relativeOffset)) s.relativeOffset = {1.1f, 0, 0};
            if (!isFinite(s.constantOffset)) s.constantOffset = {0, 0, 0};
            return s;
        }
        Modifier operator()(SolidifySettings s) const {
            // Finiteness is tested before clamping because NaN fails every comparison and would
            // pass through the clamp.
            s.thickness = std::isfinite(s.thickness) ? std::clamp(s.thickness, -1000.0f, 1000.0f) : 2.0f;
            s.offset = std::isfinite(s.offset) ? std::clamp(s.offset, -1.0f, 1.0f) : -1.0f;
            return s;
        }
    };
    return std::visit(Visitor{}, modifier);
}

}  // namespace glyptane
