/*
 * Pins the exact text that JSONValue writes: numbers, escaped strings, and arrays and objects.
 * Most checks build a value, call write() and compare the whole string, so a change of one
 * character fails. The number tests back each other up: a table fixes the special cases, then a
 * pseudo-random sweep compares fractions and very large values with std::to_chars. The last test
 * holds the separate float array helper to the same output as the value writer.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/interface/JSONValue.h"

namespace glyptane {
namespace {

TEST(JSONValue, FloatsFollowTheNumberRules) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {3.0, "3"},
        {-2.0, "-2"},
        {-0.0, "0"},
        {std::nan(""), "0"},
        {INFINITY, "0"},
        {-INFINITY, "0"},
        {0.1, "0.1"},
        {0.30000001192092896, "0.3"},  // the single-precision 0.3 reads back as 0.3
        {1.5, "1.5"},
        {-0.25, "-0.25"},
        {1e14, "100000000000000"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1e+15"},  // integral but not below 1e15
        {16777217.0, "16777217"},
        {1e-7, "1e-07"},
        {1e300, "1e+300"},  // beyond single precision: still a number, never "inf"
        {3.4028234663852886e38, "3.4028235e+38"},
        // not whole as doubles, but whole once rounded to single precision: integers, never "1.0"
        {0.99999999, "1"},
        {-0.99999999, "-1"},
        {2.9999999999, "3"},
        {8388607.9999, "8388608"},
        {123456.99999, "123457"},
        {0.9999999, "0.9999999"},  // still below 1 as a float
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JSONValue(c.value).write(), c.text) << c.value;
    }
    // This is -(2^53 + 1), which a double can't hold, so the last digit survives only if integers
    // are never turned into doubles.
    EXPECT_EQ(JSONValue(int64_t{-9007199254740993}).write(), "-9007199254740993");
}

// The writer's fast path for short decimals must give exactly the general shortest form.
TEST(JSONValue, FloatsMatchTheShortestRoundTripFormEverywhere) {
    // A fixed non-zero seed repeats the same sequence on every run; from zero the shifts and xors
    // would yield only zeros.
    uint32_t seed = 7;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    int checked = 0;
    for (int i = 0; i < 400000; ++i) {
        float f;
        uint32_t bits = next();
        if (i % 2) {
            std::memcpy(&f, &bits, 4);  // any bit pattern
        } else {
            // Gives -10,000,000 to 10,000,000 divided by 1 to 10^6, for example 1234567 / 1000 =
            // 1234.567.
            f = float(int32_t(bits % 20000001) - 10000000) / float(std::pow(10.0, double(next() % 7)));  // mm-like
        }
        // Whole numbers below 1e15 are skipped because the writer gives them as plain integers,
        // while to_chars picks the shorter "1e+05" for 100000.
        if (!std::isfinite(f) || (std::fabs(f) < 1e15f && f == std::trunc(f))) continue;
        char buffer[64];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, f).ptr;
        ASSERT_EQ(JSONValue(f).write(), std::string(buffer, end)) << bits;
        ++checked;
    }
    // Guards against the skip above discarding so many samples that the loop proves little.
    EXPECT_GT(checked, 300000);
}

TEST(JSONValue, StringsEscapeOnlyWhatTheyMust) {
    EXPECT_EQ(JSONValue("bell\x07").write(), "\"bell\\u0007\"");
    EXPECT_EQ(JSONValue("a\"b\\c").write(), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(JSONValue("l\nr\rt\t").write(), "\"l\\nr\\rt\\t\"");
    // The explicit length keeps the leading zero byte, where a plain C string would end.
    EXPECT_EQ(JSONValue(std::string("\x00\x1f", 2)).write(), "\"\\u0000\\u001f\"");
    EXPECT_EQ(JSONValue("Würfel ✓ / <>").write(), "\"Würfel ✓ / <>\"");
}

TEST(JSONValue, ObjectsSortKeysByUtf8BytesWithoutWhitespace) {
    JSONValue object = JSONValue::object();
    object.set("ok", true);
    object.set("created", JSONValue::array());
    object.set("Zeta", nullptr);
    object.set("é", 1);
    // Raw text is written as given, so "b" stays before "a" here although object keys are
    // otherwise sorted.
    object.set("a", JSONValue::raw("{\"b\":1,\"a\":2}"));
    object.set("ok", false);  // replaces
    JSONValue list = JSONValue::array();
    list.push(1.0f);
    list.push("x");
    list.push(JSONValue::object());
    object.set("list", std::move(list));
    EXPECT_EQ(object.write(), "{\"Zeta\":null,\"a\":{\"b\":1,\"a\":2},\"created\":[],\"list\":[1,\"x\",{}],\"ok\":false,\"é\":1}");
}

TEST(JSONValue, FloatArrayHelperMatchesTheValueWriter) {
    const std::vector<float> values = {0.0f, 1.25f, -3.0f, 0.1f, std::nanf(""), 123456.789f};
    std::string direct;
    json::appendFloatArray(direct, values);
    EXPECT_EQ(direct, JSONValue::floats(values).write());
    EXPECT_EQ(direct, "[0,1.25,-3,0.1,0,123456.79]");
}

}  // namespace
}  // namespace glyptane
