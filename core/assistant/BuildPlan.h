#pragma once
// BuildPlan and BuildStep: a short list of modelling steps ("add a cylinder called Body 40 mm wide",
// "put a torus right of Body", "colour Body red") that the plan compiler turns into scene commands.
// Plans come from the keyword planner or from outside (a language model's answer, read leniently by
// BuildPlanJSON). All sizes and positions are millimetres: width along x, depth along y, height along z.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/interface/JSONValue.h"

namespace glyptane {

enum class BuildAction { addPrimitive, move, rotate, scale, setColor, addModifier, boolean, duplicate, rename, remove };
enum class ShapeKind { cube, sphere, cylinder, cone, torus, plane, blob };
enum class SpatialRelation { onTopOf, leftOf, rightOf, inFrontOf, behind, inside, centeredOn };
enum class SurfaceFinish { matte, glossy, metal };
enum class ModifierKind { mirror, subdivision, array, solidify };
enum class BooleanKind { union_, difference, intersect };

// The JSON names ("addPrimitive", ..., "delete"; "union", ...).
std::string_view actionName(BuildAction v);
std::string_view shapeName(ShapeKind v);
std::string_view relationName(SpatialRelation v);
std::string_view finishName(SurfaceFinish v);
std::string_view modifierKindName(ModifierKind v);
std::string_view booleanKindName(BooleanKind v);

// Lenient lookups: the text is lower-cased and everything but letters and digits removed before it is
// compared with the names treated the same way ("Add Primitive", "add_primitive" -> addPrimitive).
std::optional<BuildAction> actionFromText(std::string_view text);
std::optional<ShapeKind> shapeFromText(std::string_view text);
std::optional<SpatialRelation> relationFromText(std::string_view text);
std::optional<SurfaceFinish> finishFromText(std::string_view text);
std::optional<ModifierKind> modifierKindFromText(std::string_view text);
std::optional<BooleanKind> booleanKindFromText(std::string_view text);

struct BuildStep {
    BuildAction action = BuildAction::addPrimitive;
    std::optional<std::string> target;  // for addPrimitive the new object's name; "last" = the latest created
    std::optional<ShapeKind> shape;
    std::optional<double> width, height, depth;  // x, z (up), y
    std::optional<double> x, y, z;
    std::optional<SpatialRelation> relation;
    std::optional<std::string> relativeTo;
    std::optional<double> rotationDegrees;
    std::optional<double> scaleFactor;
    std::optional<std::string> color;  // a colour name, or "#" and 6 or 8 hex digits
    std::optional<SurfaceFinish> finish;
    std::optional<ModifierKind> modifier;
    std::optional<double> amount;
    std::optional<BooleanKind> booleanOp;
    std::optional<std::string> tool;  // boolean tool; the new name for rename
    std::optional<int64_t> count;

    friend bool operator==(const BuildStep&, const BuildStep&) = default;
};

struct BuildPlan {
    std::string summary;
    std::vector<BuildStep> steps;
    friend bool operator==(const BuildPlan&, const BuildPlan&) = default;
};

// A warning or notice: a message key with the strings that fill its placeholders.
struct PlanMessage {
    std::string key;
    std::vector<std::string> args;
    friend bool operator==(const PlanMessage&, const PlanMessage&) = default;
};

// A step as JSON: only the keys whose values are present.
JSONValue stepJSON(const BuildStep& step);
// {"steps":[...],"summary":...}
JSONValue planJSON(const BuildPlan& plan);
JSONValue messagesJSON(const std::vector<PlanMessage>& messages);

// The text of a number as plans show it: rounded to one decimal, whole values without decimals.
std::string numberText(double value);

}  // namespace glyptane
