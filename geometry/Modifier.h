#pragma once
// The non-destructive modifiers an object stacks over its base mesh, and their settings.
//
// A stack is an ordered list of ModifierEntry values, evaluated in order by ModifierEvaluator. Settings
// are sanitised (clamped) before they are stored; evaluation applies the same guards again.
#include <string_view>
#include <variant>
#include <vector>

#include "geometry/Math.h"
#include "geometry/Uuid.h"

namespace glyptane {

struct MirrorSettings {
    int axis = 0;  // 0, 1, 2 = x, y, z
    bool merge = true;
    float mergeDistance = 0.01f;  // mm
    friend bool operator==(const MirrorSettings&, const MirrorSettings&) = default;
};

struct SubdivisionSettings {
    int64_t levels = 2;
    friend bool operator==(const SubdivisionSettings&, const SubdivisionSettings&) = default;
};

struct ArraySettings {
    int64_t count = 2;
    Vec3 relativeOffset{1.1f, 0, 0};  // fractions of the mesh's size
    Vec3 constantOffset{0, 0, 0};     // mm
    bool useRelative = true;
    friend bool operator==(const ArraySettings&, const ArraySettings&) = default;
};

struct SolidifySettings {
    float thickness = 2;  // mm
    float offset = -1;    // -1 .. 1
    friend bool operator==(const SolidifySettings&, const SolidifySettings&) = default;
};

// One case per modifier, in the order mirror, subdivision, array, solidify.
using Modifier = std::variant<MirrorSettings, SubdivisionSettings, ArraySettings, SolidifySettings>;

// "mirror", "subdivision", "array", "solidify": the JSON case names.
std::string_view modifierCaseName(const Modifier& modifier);
// "Mirror", "Subdivision Surface", "Array", "Solidify": shown to the user, and in "Add <name>" labels.
std::string_view modifierDisplayName(const Modifier& modifier);

// The settings clamped into their ranges:
// mirror: mergeDistance 0.01 when not finite, else clamped to [0, 10] (NaN or negative gives 0);
// subdivision: levels in [1, 3]; array: count in [1, 250], a non-finite relativeOffset becomes
// (1.1, 0, 0), a non-finite constantOffset (0, 0, 0); solidify: thickness 2 when not finite, else in
// [-1000, 1000]; offset -1 when not finite, else in [-1, 1].
Modifier sanitize(const Modifier& modifier);

struct ModifierEntry {
    Uuid id;
    Modifier modifier;
    bool isEnabled = true;
    friend bool operator==(const ModifierEntry&, const ModifierEntry&) = default;
};

using ModifierStack = std::vector<ModifierEntry>;

}  // namespace glyptane
