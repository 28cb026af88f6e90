#pragma once
// The two ways export files write decimal numbers.
//
// Export numbers (OBJ, MTL, 3MF, USDA): the value rounded to five decimals, halves away from zero, then
// written as briefly as possible: 12 (not 12.0), 1.5, 0.33333, -0.00001. Non-finite values and values
// that round to zero (-0 included) are written "0"; no exponent is ever written.
//
// glTF numbers (the JSON of a GLB): 0 for zero, -0 and non-finite values; a whole value below 10,000,000
// in magnitude as an integer; anything else as the shortest decimal that reads back as the same 32-bit
// float (an exponent may appear there, which JSON allows).
#include <string>

namespace glyptane {

void appendExportNumber(std::string& out, double value);
std::string exportNumber(double value);

void appendGLTFNumber(std::string& out, float value);

namespace detail {
// The export-number rule computed literally: v = round(value * 100000) / 100000 in double, whole values
// below 1e15 as integers, otherwise the shortest decimal form, or five fraction digits when that form has
// an exponent, trailing fraction zeros removed. appendExportNumber takes a faster road that gives the same
// text; this one serves values of 1e10 and above and the test that checks the two agree.
void appendExportNumberByDefinition(std::string& out, double value);
}  // namespace detail

}  // namespace glyptane
