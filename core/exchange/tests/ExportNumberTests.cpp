// The two number forms of the export files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/exchange/ExportNumber.h"

namespace glyptane {
namespace {

TEST(ExportNumber, RoundsToFiveDecimalsAndWritesBriefly) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {12, "12"},
        {2.0, "2"},
        {-7, "-7"},
        {1.5, "1.5"},
        {0.333333, "0.33333"},
        {-0.333333, "-0.33333"},
        {2.0 / 3.0, "0.66667"},
        {1e-7, "0"},
        {-1e-7, "0"},      // rounds to -0, which is written 0
        {0.000005, "0.00001"},   // halves away from zero
        {-0.000005, "-0.00001"},
        {0.0000049, "0"},
        {0.00001, "0.00001"},
        {0.0001, "0.0001"},
        {0.1f, "0.1"},           // a float's binary error disappears in the rounding
        {233.0f / 255.0f, "0.91373"},
        {1234567.125, "1234567.125"},
        {99999.999996, "100000"},
        {-20, "-20"},
        {123456789.5, "123456789.5"},
        {1e15, "1000000000000000"},
        {1.5e20, "150000000000000000000"},  // no exponent, and the zeros of a whole number stay
        {-2.5e16, "-25000000000000000"},
        {inf, "0"},
        {-inf, "0"},
        {nan, "0"},
        {1.7e308, "0"},  // scaling overflows: no number to write
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exportNumber(c.value), c.text) << "value " << c.value;
        std::string literal;
        detail::appendExportNumberByDefinition(literal, c.value);
        EXPECT_EQ(literal, c.text) << "by definition, value " << c.value;
    }
}

// The fast road (digits of the rounded integer) must give the text of the literal rule for every value
// below 1e10; sweep values of every magnitude, sign and fraction from a fixed generator.
TEST(ExportNumber, FastRoadAgreesWithTheDefinition) {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    int mismatches = 0;
    for (int i = 0; i < 200000 && mismatches < 5; ++i) {
        const uint64_t bits = next();
        const double exponent = double(int(bits % 30)) - 15;  // 1e-15 .. 1e14
        const double mantissa = double(bits >> 11) / double(1ull << 53);
        double value = (bits & 1 ? -1 : 1) * mantissa * std::pow(10.0, exponent);
        if (i % 3 == 0) value = double(float(value));  // the writers mostly print floats
        if (i % 7 == 0) value = std::round(value * 100000) / 100000 + (bits & 2 ? 5e-6 : -5e-6);  // near halves
        std::string fast, literal;
        appendExportNumber(fast, value);
        detail::appendExportNumberByDefinition(literal, value);
        if (fast != literal) {
            ++mismatches;
            ADD_FAILURE() << "value " << value << ": " << fast << " vs " << literal;
        }
    }
}

TEST(GLTFNumber, WholeValuesAsIntegersOtherwiseShortestFloat) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "0"},
        {-0.0f, "0"},
        {std::numeric_limits<float>::infinity(), "0"},
        {std::numeric_limits<float>::quiet_NaN(), "0"},
        {1.0f, "1"},
        {-3.0f, "-3"},
        {9999999.0f, "9999999"},
        {10000000.0f, "1e+07"},
        {0.1f, "0.1"},
        {0.6f, "0.6"},
        {0.001f, "0.001"},
        {0.00001f, "1e-05"},
        {-0.02f, "-0.02"},
        {1.0f / 3.0f, "0.33333334"},
    };
    for (const Case& c : cases) {
        std::string text;
        appendGLTFNumber(text, c.value);
        EXPECT_EQ(text, c.text) << "value " << c.value;
    }
}

}  // namespace
}  // namespace glyptane
