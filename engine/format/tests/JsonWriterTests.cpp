// The engine's number rules, which the core and tests compare as text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/format/json/JsonWriter.h"

namespace glyptane::engine {
namespace {

std::string floatText(float v) {
    std::string out;
    json::appendFloat(out, v);
    return out;
}

TEST(EngineJsonWriter, FloatsUseShortestDigitsPlainInsideTheRangeAndExponentsOutside) {
    const float inf = std::numeric_limits<float>::infinity();
    // The pairs sit on both sides of each limit, so moving a bound or changing < to <= in
    // appendFloat shows up as a text difference.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {2.0f, "2"},
        {-20.0f, "-20"},
        {2.5f, "2.5"},
        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.33333334"},
        {0.0001f, "0.0001"},                // the lower end is inside
        {0.00009999f, "9.999e-5"},
        {1e-5f, "1e-5"},
        {16777215.0f, "16777215"},
        {16777216.0f, "1.6777216e+7"},      // the upper end is outside
        {2.5e7f, "2.5e+7"},
        {-3e38f, "-3e+38"},
        {1.5e-40f, "1.5e-40"},              // subnormal
        {std::numeric_limits<float>::quiet_NaN(), "\"nan\""},
        {inf, "\"inf\""},
        {-inf, "\"-inf\""},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(floatText(value), expected) << expected;
}

TEST(EngineJsonWriter, EveryWrittenFloatReadsBackExactly) {
    // A fixed seed makes the run repeatable. The unsigned arithmetic wraps at 32 bits, and each
    // result is taken as the bit pattern of a float, which reaches both signs and widely spread
    // exponents.
    uint32_t seed = 7;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        float value;
        uint32_t bits = seed;
        std::memcpy(&value, &bits, 4);
        // Non-finite values are written as quoted strings, which strtof cannot read back as
        // numbers.
        if (!std::isfinite(value)) continue;
        const std::string text = floatText(value);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    }
}

TEST(EngineJsonWriter, StringsEscapeQuotesBackslashesAndControlCharacters) {
    std::string out;
    json::appendString(out, std::string("a\"b\\c\nd\x01\xc3\xa9", 10));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\nd\\u0001\xc3\xa9\"");
}

}  // namespace
}  // namespace glyptane::engine
