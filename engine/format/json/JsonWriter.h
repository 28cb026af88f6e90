#pragma once
// The engine's own JSON text (the setMesh command of a finished stroke, the project written back, the
// camera): keys in the order the caller writes them, no whitespace, and these number rules:
// - integers in decimal;
// - a 32-bit float as the shortest digit string that reads back to the same float: plain decimal when
//   0.0001 <= |v| < 16777216 (2.5, 20, 0.0001), otherwise digits, "e", a sign and the exponent without
//   leading zeros (2.5e+7, 1e-5); zero as 0, negative zero as -0;
// - non-finite floats as the strings "nan", "inf" and "-inf".
// Strings escape \" \\ and control characters (\n \r \t, others as \u00xx); other text is copied as is.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "geometry/Math.h"

namespace glyptane::engine::json {

void appendFloat(std::string& out, float value);
void appendInteger(std::string& out, int64_t value);
void appendString(std::string& out, std::string_view text);
void appendBool(std::string& out, bool value);
// [a,b,c] by the float rule.
void appendFloats(std::string& out, std::span<const float> values);
void appendVec3(std::string& out, Vec3 v);
// A double that is not a 32-bit quantity (seconds in a date): integral values as integers, others in
// their shortest double form.
void appendDouble(std::string& out, double value);

}  // namespace glyptane::engine::json
