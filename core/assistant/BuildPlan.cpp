/*
 * Turns the enum values of a build plan into their JSON names and back, and writes whole plans,
 * single steps and messages as JSON values. One table of names per enum serves both directions: a
 * value is the index of its name, and a lookup answers the index of the name it matched. The order
 * of each table must therefore stay that of its enum in the header.
 */
#include "core/assistant/BuildPlan.h"

#include <cmath>
#include <cstdio>

namespace glyptane {

namespace {

// The text reduced to lower-case letters and digits.
std::string folded(std::string_view text) {
    // Bytes outside ASCII are dropped too, so text with no ASCII letter or digit folds to an empty
    // string.
    std::string out;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') out.push_back(char(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
    }
    return out;
}

// N is deduced from the table, so the loop follows its length when names are added. The index
// found is cast straight to E, which is right only while table and enum share one order.
template <class E, size_t N>
std::optional<E> lookup(std::string_view text, const std::string_view (&names)[N]) {
    const std::string key = folded(text);
    if (key.empty()) return std::nullopt;
    for (size_t i = 0; i < N; ++i)
        if (folded(names[i]) == key) return E(i);
    return std::nullopt;
}

// The last entry, at index 9, is BuildAction::remove: its JSON name is "delete", a C++ keyword
// that cannot name an enumerator.
constexpr std::string_view kActions[] = {"addPrimitive", "move",      "rotate",    "scale",  "setColor",
                                         "addModifier",  "boolean",   "duplicate", "rename", "delete"};
constexpr std::string_view kShapes[] = {"cube", "sphere", "cylinder", "cone", "torus", "plane", "blob"};
constexpr std::string_view kRelations[] = {"onTopOf", "leftOf", "rightOf", "inFrontOf", "behind", "inside", "centeredOn"};
constexpr std::string_view kFinishes[] = {"matte", "glossy", "metal"};
constexpr std::string_view kModifiers[] = {"mirror", "subdivision", "array", "solidify"};
constexpr std::string_view kBooleans[] = {"union", "difference", "intersect"};

}  // namespace

// The value must be one of the enumerators, since it indexes the table directly. The returned view
// points into static storage and stays valid.
std::string_view actionName(BuildAction v) { return kActions[size_t(v)]; }
std::string_view shapeName(ShapeKind v) { return kShapes[size_t(v)]; }
std::string_view relationName(SpatialRelation v) { return kRelations[size_t(v)]; }
std::string_view finishName(SurfaceFinish v) { return kFinishes[size_t(v)]; }
std::string_view modifierKindName(ModifierKind v) { return kModifiers[size_t(v)]; }
std::string_view booleanKindName(BooleanKind v) { return kBooleans[size_t(v)]; }

std::optional<BuildAction> actionFromText(std::string_view t) { return lookup<BuildAction>(t, kActions); }
std::optional<ShapeKind> shapeFromText(std::string_view t) { return lookup<ShapeKind>(t, kShapes); }
std::optional<SpatialRelation> relationFromText(std::string_view t) { return lookup<SpatialRelation>(t, kRelations); }
std::optional<SurfaceFinish> finishFromText(std::string_view t) { return lookup<SurfaceFinish>(t, kFinishes); }
std::optional<ModifierKind> modifierKindFromText(std::string_view t) { return lookup<ModifierKind>(t, kModifiers); }
std::optional<BooleanKind> booleanKindFromText(std::string_view t) { return lookup<BooleanKind>(t, kBooleans); }

// An absent field writes no key at all, not a null. Enum fields go out through the same tables
// that the lookups read, so each written name can be looked up again.
JSONValue stepJSON(const BuildStep& s) {
    JSONValue o = JSONValue::object();
    o.set("action", actionName(s.action));
    auto text = [&](std::string_view key, const std::optional<std::string>& v) {
        if (v) o.set(key, *v);
    };
    auto number = [&](std::string_view key, const std::optional<double>& v) {
        if (v) o.set(key, *v);
    };
    text("target", s.target);
    if (s.shape) o.set("shape", shapeName(*s.shape));
    number("width", s.width);
    number("height", s.height);
    number("depth", s.depth);
    number("x", s.x);
    number("y", s.y);
    number("z", s.z);
    if (s.relation) o.set("relation", relationName(*s.relation));
    text("relativeTo", s.relativeTo);
    number("rotationDegrees", s.rotationDegrees);
    number("scaleFactor", s.scaleFactor);
    text("color", s.color);
    if (s.finish) o.set("finish", finishName(*s.finish));
    if (s.modifier) o.set("modifier", modifierKindName(*s.modifier));
    number("amount", s.amount);
    if (s.booleanOp) o.set("booleanOp", booleanKindName(*s.booleanOp));
    text("tool", s.tool);
    if (s.count) o.set("count", *s.count);
    return o;
}

JSONValue planJSON(const BuildPlan& plan) {
    JSONValue steps = JSONValue::array();
    for (const BuildStep& step : plan.steps) steps.push(stepJSON(step));
    JSONValue o = JSONValue::object();
    o.set("steps", std::move(steps));
    o.set("summary", plan.summary);
    return o;
}

JSONValue messagesJSON(const std::vector<PlanMessage>& messages) {
    JSONValue out = JSONValue::array();
    for (const PlanMessage& m : messages) {
        JSONValue o = JSONValue::object();
        o.set("args", JSONValue::strings(m.args));
        o.set("key", m.key);
        out.push(std::move(o));
    }
    return out;
}

std::string numberText(double value) {
    // NaN and the infinities have no decimal text a plan could show.
    if (!std::isfinite(value)) return "0";
    double rounded = std::round(value * 10.0) / 10.0;
    // For example -0.04 rounds to -0.0, which compares equal to 0 and is replaced by positive
    // zero.
    if (rounded == 0) rounded = 0;  // no "-0"
    char buffer[64];
    // After the rounding a value is either whole or at least about 0.1 away from it, so the
    // tolerance only absorbs floating-point error: 39.96 becomes 40.0 and prints "40", while 12.34
    // becomes 12.3 and prints "12.3".
    if (std::fabs(rounded - std::round(rounded)) < 1e-9) std::snprintf(buffer, sizeof buffer, "%.0f", rounded);
    else std::snprintf(buffer, sizeof buffer, "%.1f", rounded);
    return buffer;
}

}  // namespace glyptane
