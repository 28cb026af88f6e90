/*
 * Translates modifiers and modifier entries between rapidjson values and the typed settings.
 * Decoding picks the case by its single key, then pulls the settings through a small reader that
 * remembers the first problem; that text becomes the decode error. Encoding visits the variant and
 * wraps the settings in the same two levels of objects. Apart from the mirror axis, values are
 * checked for type and not for range, so callers sanitise the result before using it.
 */
#include "core/document/ModifierJSON.h"

#include <cmath>

namespace glyptane {

namespace {

// Typed access to the members of one settings object. It refers to the object without copying it,
// so it must not outlive the document. Reads return false on failure and the first error text is
// kept, which lets a caller chain them with && and report once at the end.
struct Reader {
    const rapidjson::Value& object;
    std::string error;

    const rapidjson::Value* member(const char* key) {
        auto it = object.FindMember(key);
        // A member that is present but null counts as missing, so both give the same message.
        if (it == object.MemberEnd() || it->value.IsNull()) {
            if (error.empty()) error = std::string("Missing \"") + key + "\"";
            return nullptr;
        }
        return &it->value;
    }
    void wrong(const char* key) {
        if (error.empty()) error = std::string("\"") + key + "\" has the wrong type";
    }
    bool boolean(const char* key, bool& out) {
        const auto* v = member(key);
        if (!v) return false;
        if (!v->IsBool()) return wrong(key), false;
        out = v->GetBool();
        return true;
    }
    bool number(const char* key, float& out) {
        const auto* v = member(key);
        if (!v) return false;
        if (!v->IsNumber()) return wrong(key), false;
        out = float(v->GetDouble());
        return true;
    }
    // Reads a whole number, also when it is written as a fraction without a remainder: 2 and 2.0
    // both give 2, while 2.5 is the wrong type.
    bool integer(const char* key, int64_t& out) {
        const auto* v = member(key);
        if (!v) return false;
        // Tried before the double form, because large integers would lose digits on the way
        // through a double.
        if (v->IsInt64()) {
            out = v->GetInt64();
            return true;
        }
        // The bound stays below the largest 64-bit integer, about 9.22e18, so the cast that
        // follows is defined.
        if (v->IsDouble() && v->GetDouble() == std::trunc(v->GetDouble()) && std::fabs(v->GetDouble()) < 9e18) {
            out = int64_t(v->GetDouble());
            return true;
        }
        return wrong(key), false;
    }
    // Takes an array of exactly three numbers. On failure out may already hold the first
    // components, so it must not be used then.
    bool vector(const char* key, Vec3& out) {
        const auto* v = member(key);
        if (!v) return false;
        if (!v->IsArray() || v->Size() != 3) return wrong(key), false;
        for (int i = 0; i < 3; ++i) {
            if (!(*v)[i].IsNumber()) return wrong(key), false;
            out[i] = float((*v)[i].GetDouble());
        }
        return true;
    }
};

JSONValue vec3JSON(Vec3 v) {
    JSONValue array = JSONValue::array();
    array.push(v.x);
    array.push(v.y);
    array.push(v.z);
    return array;
}

}  // namespace

Expected<Modifier> decodeModifier(const rapidjson::Value& value) {
    // Exactly one member is required, since its key names the case; an empty object or one with
    // two cases is refused.
    if (!value.IsObject() || value.MemberCount() != 1) return JSONDecodeError{"A modifier is an object with one case"};
    const auto& member = *value.MemberBegin();
    std::string_view name(member.name.GetString(), member.name.GetStringLength());
    if (!member.value.IsObject()) return JSONDecodeError{"A modifier case holds an object"};
    auto payload = member.value.FindMember("_0");
    if (payload == member.value.MemberEnd() || !payload->value.IsObject())
        return JSONDecodeError{"A modifier needs its settings under \"_0\""};
    Reader r{payload->value, {}};
    if (name == "mirror") {
        MirrorSettings s;
        // Read at 64 bits and range-checked before it is narrowed, so a huge value cannot wrap
        // round to a valid axis.
        int64_t axis = 0;
        if (r.integer("axis", axis) && r.boolean("merge", s.merge) && r.number("mergeDistance", s.mergeDistance)) {
            if (axis < 0 || axis > 2) return JSONDecodeError{"\"axis\" must be 0, 1 or 2"};
            s.axis = int(axis);
            return Modifier(s);
        }
    } else if (name == "subdivision") {
        SubdivisionSettings s;
        // From here on the settings are filled in place and returned only when the whole chain of
        // reads succeeded.
        if (r.integer("levels", s.levels)) return Modifier(s);
    } else if (name == "array") {
        ArraySettings s;
        if (r.integer("count", s.count) && r.vector("relativeOffset", s.relativeOffset) &&
            r.vector("constantOffset", s.constantOffset) && r.boolean("useRelative", s.useRelative))
            return Modifier(s);
    } else if (name == "solidify") {
        SolidifySettings s;
        if (r.number("thickness", s.thickness) && r.number("offset", s.offset)) return Modifier(s);
    } else {
        return JSONDecodeError{"Unknown modifier \"" + std::string(name) + "\""};
    }
    // Reached when a read in the chosen branch failed, so r.error holds the reason.
    return JSONDecodeError{r.error};
}

// The visitor has one overload for each kind of settings, and std::visit does not compile if a
// kind has none. The outer key comes from modifierCaseName and must match the names decodeModifier
// compares with, or the written form cannot be read back.
JSONValue modifierJSON(const Modifier& modifier) {
    struct Visitor {
        JSONValue operator()(const MirrorSettings& s) const {
            JSONValue o = JSONValue::object();
            o.set("axis", s.axis);
            o.set("merge", s.merge);
            o.set("mergeDistance", s.mergeDistance);
            return o;
        }
        JSONValue operator()(const SubdivisionSettings& s) const {
            JSONValue o = JSONValue::object();
            o.set("levels", s.levels);
            return o;
        }
        JSONValue operator()(const ArraySettings& s) const {
            JSONValue o = JSONValue::object();
            o.set("count", s.count);
            o.set("relativeOffset", vec3JSON(s.relativeOffset));
            o.set("constantOffset", vec3JSON(s.constantOffset));
            o.set("useRelative", s.useRelative);
            return o;
        }
        JSONValue operator()(const SolidifySettings& s) const {
            JSONValue o = JSONValue::object();
            o.set("thickness", s.thickness);
            o.set("offset", s.offset);
            return o;
        }
    };
    JSONValue payload = JSONValue::object();
    payload.set("_0", std::visit(Visitor{}, modifier));
    JSONValue out = JSONValue::object();
    out.set(modifierCaseName(modifier), std::move(payload));
    return out;
}

// Members are checked in the order id, modifier, isEnabled, and the first failure is returned. A
// failure inside the modifier is passed on unchanged, so its more exact message reaches the
// caller.
Expected<ModifierEntry> decodeModifierEntry(const rapidjson::Value& value) {
    if (!value.IsObject()) return JSONDecodeError{"A modifier entry is an object"};
    auto id = value.FindMember("id");
    if (id == value.MemberEnd() || !id->value.IsString()) return JSONDecodeError{"A modifier entry needs an \"id\""};
    auto parsed = Uuid::parse(std::string_view(id->value.GetString(), id->value.GetStringLength()));
    if (!parsed) return JSONDecodeError{"A modifier entry's \"id\" is not a UUID"};
    auto modifier = value.FindMember("modifier");
    if (modifier == value.MemberEnd()) return JSONDecodeError{"A modifier entry needs a \"modifier\""};
    auto decoded = decodeModifier(modifier->value);
    if (!decoded) return std::move(decoded).failure();
    auto enabled = value.FindMember("isEnabled");
    if (enabled == value.MemberEnd() || !enabled->value.IsBool())
        return JSONDecodeError{"A modifier entry needs \"isEnabled\""};
    return ModifierEntry{*parsed, std::move(decoded).value(), enabled->value.GetBool()};
}

JSONValue modifierEntryJSON(const ModifierEntry& entry) {
    JSONValue out = JSONValue::object();
    out.set("id", entry.id.text());
    out.set("isEnabled", entry.isEnabled);
    out.set("modifier", modifierJSON(entry.modifier));
    return out;
}

}  // namespace glyptane
