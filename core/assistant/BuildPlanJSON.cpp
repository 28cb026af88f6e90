/*
 * Reads a build plan leniently out of JSON text. The reader first descends through wrapper objects
 * and strings of nested JSON to the object that holds the steps, then converts each step on its
 * own and drops those without a usable action. Fields that cannot be read are left empty and do
 * not fail their step. While reading, values are pointers into the parsed documents; the finished
 * plan holds its own copies. Text with prose around the JSON has to go through planJSONInText
 * before it is parsed.
 */
#include "core/assistant/BuildPlanJSON.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/interface/JSONReader.h"

namespace glyptane {

namespace {

using Value = rapidjson::Value;

// Nested strings of JSON are followed at most this deep ("plan" holding text holding "input" ...).
constexpr int kMaxUnwrap = 16;

// The result is a view into the argument's characters, so it must not outlive them.
std::string_view trim(std::string_view t) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    return t;
}

// The explicit length keeps a string whole even when it contains a zero character.
std::string_view stringOf(const Value& v) { return std::string_view(v.GetString(), v.GetStringLength()); }

// An explicit null counts as a missing key, so callers test for one case only. The value passed
// must be an object, as FindMember requires, and the pointer is good only as long as its document.
const Value* member(const Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull()) return nullptr;
    return &it->value;
}

// The whole text must be one number once the unit is gone: "40 mm" gives 40, but "12 cm" gives
// nothing because parsing stops before the end.
std::optional<double> parseNumberText(std::string_view text) {
    std::string cleaned;
    // "mm" is removed wherever it stands ("40mm", "40 mm"), then the rest is trimmed
    for (size_t i = 0; i < text.size(); ++i) {
        if (i + 1 < text.size() && (text[i] == 'm' || text[i] == 'M') && (text[i + 1] == 'm' || text[i + 1] == 'M')) {
            ++i;
            continue;
        }
        cleaned.push_back(text[i]);
    }
    std::string_view t = trim(cleaned);
    // from_chars does not accept a leading plus sign by default.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    double value = 0;
    auto result = fast_float::from_chars(t.data(), t.data() + t.size(), value);
    if (result.ec != std::errc() || result.ptr != t.data() + t.size()) return std::nullopt;
    // from_chars also reads words such as "inf" and "nan", which must not become sizes or
    // positions.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> numberField(const Value& step, const char* key) {
    const Value* v = member(step, key);
    if (!v) return std::nullopt;
    if (v->IsNumber()) {
        double d = v->GetDouble();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (v->IsString()) return parseNumberText(stringOf(*v));
    return std::nullopt;
}

// Whole values are written without a decimal point, also when the JSON held them as floating
// point: 2.0 becomes "2". The 1e15 bound keeps the cast within int64_t and in the range where
// doubles hold whole numbers exactly.
std::string numberAsText(const Value& v) {
    if (v.IsInt64()) return std::to_string(v.GetInt64());
    if (v.IsUint64()) return std::to_string(v.GetUint64());
    double d = v.GetDouble();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(int64_t(d));
    std::string out;
    json::appendFloat(out, d);
    return out;
}

// A number is accepted where text is expected, so an object named 7 is found as "7". Blank text
// and the word "null" count as absent.
std::optional<std::string> stringField(const Value& step, const char* key) {
    const Value* v = member(step, key);
    if (!v) return std::nullopt;
    if (v->IsNumber()) return numberAsText(*v);
    if (!v->IsString()) return std::nullopt;
    std::string_view t = trim(stringOf(*v));
    if (t.empty() || t == "null") return std::nullopt;
    return std::string(t);
}

// A name that is not recognised leaves the field empty, just like a missing key.
template <class E>
std::optional<E> enumField(const Value& step, const char* key, std::optional<E> (*parse)(std::string_view)) {
    const Value* v = member(step, key);
    if (!v || !v->IsString()) return std::nullopt;
    return parse(stringOf(*v));
}

// Only the action is required; without a known one the step is refused.
std::optional<BuildStep> readStep(const Value& v) {
    if (!v.IsObject()) return std::nullopt;
    const Value* actionValue = member(v, "action");
    if (!actionValue || !actionValue->IsString()) return std::nullopt;
    auto action = actionFromText(stringOf(*actionValue));
    if (!action) return std::nullopt;
    BuildStep s;
    s.action = *action;
    s.target = stringField(v, "target");
    s.shape = enumField<ShapeKind>(v, "shape", shapeFromText);
    s.width = numberField(v, "width");
    s.height = numberField(v, "height");
    s.depth = numberField(v, "depth");
    s.x = numberField(v, "x");
    s.y = numberField(v, "y");
    s.z = numberField(v, "z");
    s.relation = enumField<SpatialRelation>(v, "relation", relationFromText);
    s.relativeTo = stringField(v, "relativeTo");
    s.rotationDegrees = numberField(v, "rotationDegrees");
    s.scaleFactor = numberField(v, "scaleFactor");
    s.color = stringField(v, "color");
    s.finish = enumField<SurfaceFinish>(v, "finish", finishFromText);
    s.modifier = enumField<ModifierKind>(v, "modifier", modifierKindFromText);
    s.amount = numberField(v, "amount");
    s.booleanOp = enumField<BooleanKind>(v, "booleanOp", booleanKindFromText);
    s.tool = stringField(v, "tool");
    if (auto count = numberField(v, "count")) {
        // an absurd count is clamped here so that it fits the integer; the sanitiser clamps it further
        double c = std::round(std::clamp(*count, -1e9, 1e9));
        s.count = int64_t(c);
    }
    return s;
}

PlanReadResult failure(const char* reason) {
    PlanReadResult r;
    r.error.reason = reason;
    return r;
}

}  // namespace

PlanReadResult readBuildPlan(std::string_view text) {
    // Documents for each unwrapped level stay alive while their values are in use.
    std::vector<std::unique_ptr<rapidjson::Document>> documents;
    // Each document is held by pointer so that growing the vector does not move it and leave root
    // or steps dangling.
    documents.push_back(std::make_unique<rapidjson::Document>());
    if (!json::parse(text, *documents.back())) return failure(kPlanNotJSON);
    const Value* root = documents.back().get();

    const Value* steps = nullptr;
    std::string summary;
    // A bare array is taken as the steps themselves, and the summary stays empty.
    if (root->IsArray()) {
        steps = root;
    } else {
        // Goes one wrapper deeper per pass until an object has "steps". With "input" holding the
        // text of {"plan":{"steps":[...]}}, the first pass parses that text, the second enters
        // "plan" and the third stops.
        for (int level = 0; level <= kMaxUnwrap; ++level) {
            if (!root->IsObject()) return failure(kPlanNotObject);
            if (member(*root, "steps")) break;
            const Value* next = nullptr;
            // The order is the priority: the first key holding an object, or text that parses to
            // one, is followed. Keys holding anything else are passed over.
            for (const char* key : {"plan", "buildPlan", "build_plan", "input", "components"}) {
                const Value* v = member(*root, key);
                if (!v) continue;
                if (v->IsObject()) {
                    next = v;
                    break;
                }
                if (v->IsString()) {
                    auto inner = std::make_unique<rapidjson::Document>();
                    if (json::parse(stringOf(*v), *inner) && inner->IsObject()) {
                        documents.push_back(std::move(inner));
                        next = documents.back().get();
                        break;
                    }
                }
            }
            if (!next) break;
            root = next;
        }
        if (!root->IsObject()) return failure(kPlanNotObject);
        steps = member(*root, "steps");
        // The summary is read from the innermost object reached, so one beside an outer wrapper
        // key is not used.
        if (const Value* s = member(*root, "summary"); s && s->IsString()) summary = std::string(trim(stringOf(*s)));
        // steps given as a string of JSON
        if (steps && steps->IsString()) {
            auto inner = std::make_unique<rapidjson::Document>();
            // If the text is not an array, steps still points to the string and the check below
            // refuses it.
            if (json::parse(stringOf(*steps), *inner) && inner->IsArray()) {
                documents.push_back(std::move(inner));
                steps = documents.back().get();
            }
        }
    }
    if (!steps || !steps->IsArray() || steps->Empty()) return failure(kPlanNoSteps);

    PlanReadResult result;
    result.plan.summary = std::move(summary);
    // Unreadable steps are skipped and the rest keep their order; the plan fails only when none is
    // left.
    for (const Value& v : steps->GetArray())
        if (auto step = readStep(v)) result.plan.steps.push_back(std::move(*step));
    if (result.plan.steps.empty()) return failure(kPlanNoUsableStep);
    result.ok = true;
    return result;
}

Expected<BuildPlan> decodeBuildPlan(std::string_view text) {
    PlanReadResult r = readBuildPlan(text);
    if (!r.ok) return MessageError{"plan.badAnswer", {r.error.reason}};
    return std::move(r.plan);
}

std::string_view planJSONInText(std::string_view text) {
    size_t object = text.find('{');
    size_t array = text.find('[');
    // npos is the largest size_t, so the minimum is the bracket that occurs first, or npos when
    // there is neither.
    size_t start = std::min(object, array);
    if (start == std::string_view::npos) return trim(text);
    char close = text[start] == '{' ? '}' : ']';
    // Searching from the end for the matching kind of bracket keeps nested ones inside: Plan:
    // {"steps":[]} done yields {"steps":[]}. The cut is not checked to be valid JSON.
    size_t end = text.rfind(close);
    if (end == std::string_view::npos || end < start) return trim(text);
    return text.substr(start, end - start + 1);
}

}  // namespace glyptane
