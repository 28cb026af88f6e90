// Reading numbers: correctly rounded whatever their form, with the integer types the decoders expect.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/interface/JSONReader.h"

namespace glyptane {
namespace {

enum class Kind { int32, uint32, int64, uint64, real };

// The order of the tests matters because rapidjson lets one number answer to several types: 3 is
// both Int and Uint. Non-negative numbers are therefore reported as unsigned, and the signed kinds
// are left for negative ones, such as -2147483648 for int32 and -2147483649 for int64.
Kind kindOf(const rapidjson::Value& v) {
    if (v.IsDouble()) return Kind::real;
    if (v.IsInt()) return v.IsUint() ? Kind::uint32 : Kind::int32;
    if (v.IsUint()) return Kind::uint32;
    return v.IsInt64() && v.GetInt64() < 0 ? Kind::int64 : Kind::uint64;
}

TEST(JSONReader, NumbersReadCorrectlyRoundedWithTheirIntegerKinds) {
    const std::string zeros(400, '0');
    struct Case {
        std::string text;
        Kind kind;
        double value;
    };
    // The integer rows sit on both sides of each type's limit: 4294967295 still fits 32 bits and
    // 4294967296 does not, while 18446744073709551616 is 2^64, one too many for uint64, and so
    // becomes a real.
    const Case cases[] = {
        // hundreds of zeros after the point once read past the end of the parser's table of powers of ten
        {"0." + zeros + "123456789012345678901234567890", Kind::real, 0},
        {"0." + zeros.substr(0, 300) + "123e300", Kind::real, 0.123},
        {"-0." + zeros + "1", Kind::real, -0.0},
        {"0.1", Kind::real, 0.1},
        {"2.2250738585072011e-308", Kind::real, 2.2250738585072011e-308},
        {"1.7976931348623157e308", Kind::real, 1.7976931348623157e308},
        {"123456789012345678901234567890", Kind::real, 1.2345678901234568e29},
        {"3", Kind::uint32, 3},
        {"-0", Kind::uint32, 0},
        {"4294967295", Kind::uint32, 4294967295.0},
        {"4294967296", Kind::uint64, 4294967296.0},
        {"-2147483648", Kind::int32, -2147483648.0},
        {"-2147483649", Kind::int64, -2147483649.0},
        {"18446744073709551615", Kind::uint64, 18446744073709551615.0},
        {"18446744073709551616", Kind::real, 18446744073709551616.0},
        {"-9223372036854775809", Kind::real, -9223372036854775809.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        rapidjson::Document document;
        // The number is parsed as the only element of an array and read back from index 0.
        ASSERT_TRUE(json::parse("[" + c.text + "]", document));
        const rapidjson::Value& v = document[0];
        EXPECT_EQ(kindOf(v), c.kind);
        EXPECT_EQ(v.GetDouble(), c.value);
        // Equality treats -0.0 and 0.0 as the same, so the sign is compared separately. It tells
        // "-0", read as the integer 0 without a sign, from the tiny negative real that rounds to
        // -0.0.
        EXPECT_EQ(std::signbit(v.GetDouble()), std::signbit(c.value));
    }
}

// Offsets count bytes from 0. In "[01]" the 0 is already a complete number, so the error falls on
// the 1 at offset 2, where a comma or bracket was due.
TEST(JSONReader, MalformedTextKeepsItsDescription) {
    const std::pair<const char*, const char*> cases[] = {
        {"[1e400]", "Number too big to be stored in double. at offset 1"},
        {"[01]", "Missing a comma or ']' after an array element. at offset 2"},
        {"{\"a\":1,}", "Missing a name for object member. at offset 7"},
        {"[1] x", "The document root must not be followed by other values. at offset 4"},
    };
    for (const auto& [text, description] : cases) {
        rapidjson::Document document;
        std::string error;
        EXPECT_FALSE(json::parse(text, document, &error));
        EXPECT_EQ(error, description) << text;
    }
}

}  // namespace
}  // namespace glyptane
