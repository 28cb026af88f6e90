#pragma once
// Reading JSON text for the engine: rapidjson with full-precision numbers (positions round-trip exactly;
// fast_float reads them, as rapidjson's own reading of them is unsafe), iterative parsing (deep nesting
// cannot exhaust the stack), UTF-8 validation and nothing after the value.
//
// Number fields of the core's files may also hold the strings "nan", "inf" and "-inf" (its writer's form
// of non-finite floats); readFloat accepts both.
#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace glyptane::engine::json {

// Parses text into document; false with a short description in *error (when given) otherwise.
bool parse(std::string_view text, rapidjson::Document& document, std::string* error = nullptr);

// The member of that key, or nullptr when the value is not an object or has no such member.
const rapidjson::Value* member(const rapidjson::Value& object, const char* key);

// A number, or one of the strings "nan", "inf", "-inf", as a 32-bit float (out-of-range numbers become
// infinities). False for anything else.
bool readFloat(const rapidjson::Value& value, float& out);

// A whole number (2 and 2.0, not 2.5) within int64 range.
bool readInteger(const rapidjson::Value& value, int64_t& out);

}  // namespace glyptane::engine::json
