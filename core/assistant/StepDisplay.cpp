/*
 * Describes build steps for display, as JSON objects and as one-line English texts.
 * stepDisplayJSON() picks the keys that matter for a step's action and fills in defaults and
 * limits, and stepDisplaysJSON() does this for a plan in step order. stepDisplayLine() starts from
 * the same JSON object, so its numbers carry the same defaults and limits, and it goes back to the
 * step itself for a few choices of wording.
 */
#include "core/assistant/StepDisplay.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "core/assistant/PlanCompiler.h"

namespace glyptane {

namespace {

JSONValue numberTexts(std::initializer_list<float> values) {
    JSONValue out = JSONValue::array();
    for (float v : values) out.push(numberText(v));
    return out;
}

// "onTopOf" -> "on top of"
std::string relationWords(SpatialRelation relation) {
    std::string out;
    for (char c : relationName(relation)) {
        if (c >= 'A' && c <= 'Z') {
            out.push_back(' ');
            out.push_back(char(c - 'A' + 'a'));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Reads x, y and z as a direction and names it only when exactly one of them is non-zero; a
// missing value counts as 0. (0, 0, -2) gives "-Z", the length being ignored, while (1, 1, 0)
// gives nothing.
std::optional<std::string> axisName(const BuildStep& s) {
    const double v[3] = {s.x.value_or(0), s.y.value_or(0), s.z.value_or(0)};
    int nonZero = 0, which = 0;
    for (int i = 0; i < 3; ++i)
        if (v[i] != 0) {
            ++nonZero;
            which = i;
        }
    if (nonZero != 1) return std::nullopt;
    static const char* names[] = {"X", "Y", "Z"};
    return std::string(v[which] < 0 ? "-" : "") + names[which];
}

// Puts the sign into a word and writes the amount without it: x -5 and z 10 become left 5 and up
// 10. Missing and zero values are left out, so the array can be empty, which callers detect by its
// written form "[]".
JSONValue offsetsOf(const BuildStep& s) {
    JSONValue out = JSONValue::array();
    auto add = [&](const std::optional<double>& v, const char* positive, const char* negative) {
        if (!v || *v == 0) return;
        JSONValue o = JSONValue::object();
        o.set("direction", *v > 0 ? positive : negative);
        o.set("millimetres", numberText(std::fabs(*v)));
        out.push(std::move(o));
    };
    add(s.x, "right", "left");
    add(s.y, "back", "forward");
    add(s.z, "up", "down");
    return out;
}

// Compares without regard to case, byte by byte. A missing name equals nothing, not even another
// missing name.
bool sameName(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return false;
    if (a->size() != b->size()) return false;
    // std::tolower is undefined for negative values, which a plain char can hold for bytes above
    // 127, hence the casts.
    for (size_t i = 0; i < a->size(); ++i)
        if (std::tolower((unsigned char)(*a)[i]) != std::tolower((unsigned char)(*b)[i])) return false;
    return true;
}

}  // namespace

JSONValue stepDisplayJSON(const BuildStep& s) {
    JSONValue o = JSONValue::object();
    std::string action(actionName(s.action));
    // These two modifiers are shown as actions of their own. Only the action text changes; the
    // switch below still follows s.action.
    if (s.action == BuildAction::addModifier && s.modifier == ModifierKind::solidify) action = "hollow";
    if (s.action == BuildAction::addModifier && s.modifier == ModifierKind::subdivision) action = "smooth";
    o.set("action", action);
    // A step without a target is shown as acting on "last".
    const std::string who = s.target.value_or("last");
    switch (s.action) {
        case BuildAction::addPrimitive: {
            if (!s.shape) break;
            o.set("shape", shapeName(*s.shape));
            const Vec3 size = primitiveSizeForStep(s, *s.shape);
            // Writes only the dimensions that tell something about the shape: one for a sphere, x
            // and z for a torus, x and y for a plane, and three for the rest.
            if (*s.shape == ShapeKind::sphere) o.set("size", numberTexts({size.x}));
            else if (*s.shape == ShapeKind::torus) o.set("size", numberTexts({size.x, size.z}));
            else if (*s.shape == ShapeKind::plane) o.set("size", numberTexts({size.x, size.y}));
            else o.set("size", numberTexts({size.x, size.y, size.z}));
            o.set("name", s.target ? *s.target : std::string(shapeName(*s.shape)));
            // With a relation or a reference, x, y and z are shown as offsets from the reference.
            // Otherwise they are shown as a position, and here zero coordinates and a z that is
            // not above 0 are left out.
            if (s.relation || s.relativeTo) {
                if (s.relation) o.set("relation", relationName(*s.relation));
                o.set("reference", s.relativeTo.value_or("last"));
                JSONValue offsets = offsetsOf(s);
                if (offsets.write() != "[]") o.set("offsets", std::move(offsets));
            } else {
                if (s.z && *s.z > 0) o.set("elevation", numberText(*s.z));
                if ((s.x && *s.x != 0) || (s.y && *s.y != 0))
                    o.set("coordinates", numberTexts({float(s.x.value_or(0)), float(s.y.value_or(0))}));
            }
            // Whole turns are left out: 720 leaves a remainder of 0. An angle of 450 leaves 90 and
            // is written in full as 450.
            if (s.rotationDegrees && std::fmod(*s.rotationDegrees, 360.0) != 0) o.set("degrees", numberText(*s.rotationDegrees));
            break;
        }
        case BuildAction::move: {
            o.set("who", who);
            if (s.relation || s.relativeTo) {
                const std::string reference = s.relativeTo.value_or("last");
                // Target and reference both fall back to "last", so a step that names neither also
                // counts as moved relative to itself. The relation and reference are then replaced
                // by one flag.
                if (sameName(s.target.value_or("last"), reference)) {
                    o.set("sameReference", true);
                } else {
                    if (s.relation) o.set("relation", relationName(*s.relation));
                    o.set("reference", reference);
                }
                JSONValue offsets = offsetsOf(s);
                if (offsets.write() != "[]") o.set("offsets", std::move(offsets));
            } else {
                JSONValue coordinates = JSONValue::array();
                // A coordinate that was not given becomes null and stays in its place, so the pair
                // keeps its order and "not given" differs from 0.
                for (const auto& v : {s.x, s.y}) coordinates.push(v ? JSONValue(numberText(*v)) : JSONValue());
                o.set("coordinates", std::move(coordinates));
                if (s.z) o.set("elevation", numberText(*s.z));
            }
            break;
        }
        case BuildAction::rotate:
            o.set("who", who);
            if (s.rotationDegrees) o.set("degrees", numberText(*s.rotationDegrees));
            if (auto axis = axisName(s)) o.set("axis", *axis);
            break;
        case BuildAction::scale:
            o.set("who", who);
            if (s.scaleFactor) o.set("factor", numberText(*s.scaleFactor));
            break;
        case BuildAction::setColor:
            o.set("who", who);
            if (s.color) o.set("color", *s.color);
            if (s.finish) o.set("finish", finishName(*s.finish));
            break;
        case BuildAction::addModifier:
            o.set("who", who);
            if (!s.modifier) break;
            o.set("modifier", modifierKindName(*s.modifier));
            // Rounded first and then held between 1 and 3, so 2.6 shows as 3 and 0.2 as 1. Without
            // an amount the level is 2.
            if (*s.modifier == ModifierKind::subdivision)
                o.set("level", numberText(s.amount ? std::clamp(std::round(*s.amount), 1.0, 3.0) : 2));
            if (*s.modifier == ModifierKind::solidify)
                o.set("thickness", numberText(s.amount ? std::clamp(*s.amount, 0.2, 50.0) : 2));
            if (*s.modifier == ModifierKind::array) {
                // The amount wins over the count, and 2 stands in when both are missing. The
                // result is rounded and held between 2 and 50, so 0.4 shows as 2.
                double n = s.amount ? *s.amount : s.count ? double(*s.count) : 2;
                o.set("count", numberText(std::clamp(std::round(n), 2.0, 50.0)));
                if (s.relation == SpatialRelation::onTopOf) o.set("stacked", true);
            }
            break;
        case BuildAction::boolean:
            o.set("who", who);
            if (s.tool) o.set("tool", *s.tool);
            o.set("booleanOp", booleanKindName(s.booleanOp.value_or(BooleanKind::union_)));
            break;
        case BuildAction::duplicate:
            o.set("who", who);
            // The count includes the original: 5 shows 4 copies, and 100 gives 99, cut to 50. A
            // missing count or one below 2 shows 1.
            o.set("copies", numberText(s.count && *s.count >= 2 ? double(std::min<int64_t>(*s.count - 1, 50)) : 1));
            if (s.relation) o.set("relation", relationName(*s.relation));
            break;
        case BuildAction::rename:
            o.set("who", who);
            // The new name comes from tool when that is set and from relativeTo otherwise. With
            // neither, the key is left out.
            if (s.tool || s.relativeTo) o.set("newName", s.tool ? *s.tool : *s.relativeTo);
            break;
        case BuildAction::remove: o.set("who", who); break;
    }
    return o;
}

JSONValue stepDisplaysJSON(const BuildPlan& plan) {
    JSONValue out = JSONValue::array();
    for (const BuildStep& step : plan.steps) out.push(stepDisplayJSON(step));
    return out;
}

// Collects the pieces in the order they are read and joins them at the end. Pieces may be empty,
// so most keys need no test for presence.
std::string stepDisplayLine(const BuildStep& s) {
    static const std::pair<std::string_view, std::string_view> verbs[] = {
        {"addPrimitive", "Add"}, {"move", "Move"},         {"rotate", "Rotate"},   {"scale", "Scale"},
        {"setColor", "Colour"},  {"addModifier", "Add"},   {"boolean", "Boolean"}, {"duplicate", "Duplicate"},
        {"delete", "Delete"},    {"rename", "Rename"},     {"hollow", "Hollow"},   {"smooth", "Smooth"}};
    const JSONValue d = stepDisplayJSON(s);
    // Gives a value as bare text, without the quotes that write() puts around strings. Missing,
    // null, "0" and "false" all come back empty, so a zero angle, for example, adds nothing to the
    // line.
    auto text = [&](std::string_view key) -> std::string {
        const JSONValue* v = d.find(key);
        if (!v || v->isNull()) return {};
        std::string t = v->write();
        if (t.size() >= 2 && t.front() == '"') t = t.substr(1, t.size() - 2);
        if (t == "0" || t == "false") return {};
        return t;
    };
    std::vector<std::string> parts;
    std::string action = text("action");
    // An action that is not in the table keeps its own name.
    for (const auto& [name, verb] : verbs)
        if (name == action) action = std::string(verb);
    parts.push_back(action);
    std::string who = text("name");
    if (who.empty()) who = text("shape");
    if (who.empty()) who = text("who");
    parts.push_back(who);
    // Added only when the step names its target. Without one, the name above already is the
    // shape's name and would appear twice.
    if (s.action == BuildAction::addPrimitive && s.target && s.shape) parts.push_back(std::string(shapeName(*s.shape)));
    if (const JSONValue* size = d.find("size")) {
        std::string joined;
        // Drops brackets and quotes and turns commas into multiplication signs, giving "40 × 40 ×
        // 60 mm". The sign takes two bytes in UTF-8, so a one-byte marker holds its place in the
        // first pass.
        std::string written = size->write();  // ["40","40","60"]
        for (char c : written)
            if (c != '[' && c != ']' && c != '"') joined.push_back(c == ',' ? '\x01' : c);
        std::string out;
        for (char c : joined) out += c == '\x01' ? std::string(" \xC3\x97 ") : std::string(1, c);
        parts.push_back(out + " mm");
    }
    // Needs the reference as well as the relation. A duplicate step has a relation but no
    // reference key, so its relation is not put into words here.
    if (s.relation && !text("reference").empty()) parts.push_back(relationWords(*s.relation) + " " + text("reference"));
    else if (!text("sameReference").empty()) parts.push_back("by");
    for (const char* key : {"color", "finish", "modifier"}) parts.push_back(text(key));
    if (!text("thickness").empty()) parts.push_back(text("thickness") + " mm");
    if (!text("count").empty()) parts.push_back("\xC3\x97 " + text("count"));
    // The axis is read only together with an angle, giving for example "90° around Z".
    if (!text("degrees").empty()) {
        std::string degrees = text("degrees") + "\xC2\xB0";
        if (!text("axis").empty()) degrees += " around " + text("axis");
        parts.push_back(degrees);
    }
    if (!text("factor").empty()) parts.push_back("\xC3\x97 " + text("factor"));
    if (!text("booleanOp").empty()) parts.push_back(text("booleanOp"));
    if (!text("tool").empty()) parts.push_back(text("tool"));
    if (!text("copies").empty()) parts.push_back("\xC3\x97 " + text("copies"));
    if (!text("newName").empty()) parts.push_back("to " + text("newName"));
    std::string line;
    for (const std::string& p : parts) {
        // Skipping empty pieces before the space is added keeps double and leading spaces out of
        // the line.
        if (p.empty()) continue;
        if (!line.empty()) line.push_back(' ');
        line += p;
    }
    return line;
}

}  // namespace glyptane
