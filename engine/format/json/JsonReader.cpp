/*
 * Parses JSON text into a rapidjson document, then looks up members in it and converts single
 * values, with failure reported as false or nullptr. The pointer that member returns leads into
 * the document, so it holds only while that document lives unchanged.
 */
#include "engine/format/json/JsonReader.h"

#include <rapidjson/error/en.h>

#include <cmath>
#include <limits>

namespace glyptane::engine::json {

bool parse(std::string_view text, rapidjson::Document& document, std::string* error) {
    constexpr unsigned flags = rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag |
                               rapidjson::kParseValidateEncodingFlag;
    // The length is passed along because a string_view need not end in a zero byte.
    document.Parse<flags>(text.data(), text.size());
    if (!document.HasParseError()) return true;
    if (error) {
        *error = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " (at offset " +
                 std::to_string(document.GetErrorOffset()) + ")";
    }
    return false;
}

const rapidjson::Value* member(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

bool readFloat(const rapidjson::Value& value, float& out) {
    if (value.IsNumber()) {
        out = static_cast<float>(value.GetDouble());
        return true;
    }
    if (!value.IsString()) return false;
    std::string_view text(value.GetString(), value.GetStringLength());
    if (text == "nan") {
        out = std::numeric_limits<float>::quiet_NaN();
    } else if (text == "inf") {
        out = std::numeric_limits<float>::infinity();
    } else if (text == "-inf") {
        out = -std::numeric_limits<float>::infinity();
    } else {
        return false;
    }
    return true;
}

bool readInteger(const rapidjson::Value& value, int64_t& out) {
    if (value.IsInt64()) {
        out = value.GetInt64();
        return true;
    }
    if (!value.IsDouble()) return false;
    double d = value.GetDouble();
    // The bound lies just under 2^63 (about 9.223e18), so the cast below cannot overflow: 2.0
    // passes and gives 2, while 2.5 fails the trunc test and 1e19 the bound.
    if (d != std::trunc(d) || !(std::fabs(d) < 9.2e18)) return false;
    out = static_cast<int64_t>(d);
    return true;
}

}  // namespace glyptane::engine::json
