/*
 * Turns a call's JSON text into an Args record, all or nothing. decode parses the text and passes
 * the root object to decodeObject, which runs field once per known key; field finds the member and
 * picks a read overload by the type inside the optional. A false from read travels back up to
 * decode, which then drops whatever was already filled in.
 */
#include "core/interface/Args.h"

#include <cmath>

#include "core/interface/JSONReader.h"

namespace glyptane {

namespace {

// Each reader returns false when the value has the wrong type; null has been filtered out before.
bool read(const rapidjson::Value& v, std::string& out) {
    if (!v.IsString()) return false;
    // Passing the length keeps any NUL characters inside the string.
    out.assign(v.GetString(), v.GetStringLength());
    return true;
}

bool read(const rapidjson::Value& v, bool& out) {
    if (!v.IsBool()) return false;
    out = v.GetBool();
    return true;
}

bool read(const rapidjson::Value& v, double& out) {
    // Integers count as numbers too, so 3 reads as 3.0.
    if (!v.IsNumber()) return false;
    out = v.GetDouble();
    return true;
}

// Integers accept any JSON number with an exactly integral value inside the 64-bit range (256 and 256.0
// alike); a fraction is the wrong type.
bool read(const rapidjson::Value& v, int64_t& out) {
    if (v.IsInt64()) {
        out = v.GetInt64();
        return true;
    }
    if (v.IsUint64()) return false;  // beyond the signed range
    if (!v.IsDouble()) return false;
    double d = v.GetDouble();
    // The limits are -2^63, which fits and is allowed, and 2^63, which does not fit and is
    // excluded; casting a value outside them would be undefined. 256.5 fails the trunc test, and
    // so does NaN, since it never equals itself; infinity fails the range test.
    if (!(d == std::trunc(d)) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) return false;
    out = static_cast<int64_t>(d);
    return true;
}

template <class T>
bool read(const rapidjson::Value& v, std::vector<T>& out) {
    if (!v.IsArray()) return false;
    out.clear();
    out.reserve(v.Size());
    for (const auto& element : v.GetArray()) {
        T item{};
        // One element of the wrong type, null included, rejects the whole array.
        if (!read(element, item)) return false;
        out.push_back(std::move(item));
    }
    return true;
}

// False means only "wrong type"; an absent or null key returns true and leaves out untouched. If a
// key occurs twice, FindMember gives the first one.
template <class T>
bool field(const rapidjson::Value& object, const char* key, std::optional<T>& out) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull()) return true;
    T value{};
    if (!read(it->value, value)) return false;
    out = std::move(value);
    return true;
}

// Stops at the first key of the wrong type, with earlier fields already set. A new Args member
// needs its own field call here, or it stays absent in every call.
bool decodeObject(const rapidjson::Value& o, Args& a) {
    return field(o, "id", a.id) && field(o, "ids", a.ids) && field(o, "active", a.active) &&
           field(o, "extend", a.extend) && field(o, "elements", a.elements) && field(o, "mode", a.mode) &&
           field(o, "tool", a.tool) && field(o, "options", a.options) && field(o, "camera", a.camera) &&
           field(o, "x", a.x) && field(o, "y", a.y) && field(o, "x0", a.x0) && field(o, "y0", a.y0) &&
           field(o, "x1", a.x1) && field(o, "y1", a.y1) && field(o, "density", a.density) &&
           field(o, "origin", a.origin) && field(o, "direction", a.direction) &&
           field(o, "dotRadius", a.dotRadius) && field(o, "dark", a.dark) && field(o, "command", a.command) &&
           field(o, "bytes", a.bytes) && field(o, "fileName", a.fileName) &&
           field(o, "defaultName", a.defaultName) && field(o, "label", a.label) &&
           field(o, "simplifyTo", a.simplifyTo) && field(o, "asNewDocument", a.asNewDocument) &&
           field(o, "physicalMemory", a.physicalMemory) && field(o, "availableMemory", a.availableMemory) &&
           field(o, "voice", a.voice) && field(o, "voiceArgs", a.voiceArgs) && field(o, "payload", a.payload);
}

}  // namespace

Args Args::decode(std::string_view jsonText) {
    if (jsonText.empty()) return Args{};
    rapidjson::Document document;
    if (!json::parse(jsonText, document) || !document.IsObject()) return Args{};
    Args args;
    // Returns a fresh record rather than args, which may be half filled: {"id":"a","x":"1"} sets
    // id before x fails, and the caller must see neither.
    if (!decodeObject(document, args)) return Args{};
    return args;
}

}  // namespace glyptane
