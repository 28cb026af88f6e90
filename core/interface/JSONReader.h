#pragma once
// Reading JSON text with rapidjson, the way every reader in the core does it: full-precision numbers
// (geometry round-trips exactly; fast_float reads them, as rapidjson's own reading of them is unsafe),
// iterative parsing (deeply nested input cannot exhaust the stack), no trailing content, and a
// description of the failure for "engine.badJSON".
#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace glyptane::json {

// Parses text into document; false (with a description in *error when given) when it is not JSON.
bool parse(std::string_view text, rapidjson::Document& document, std::string* error = nullptr);

// A short name of the JSON type of v ("a string", "a number", ...), for error descriptions.
const char* typeName(const rapidjson::Value& v);

}  // namespace glyptane::json
