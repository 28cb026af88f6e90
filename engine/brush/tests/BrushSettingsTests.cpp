// setBrush's clamping and kind names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/brush/BrushSettings.h"

namespace glyptane::engine {
namespace {

// Feeds makeBrush a table of inputs and checks each resulting brush field by field, so a new rule
// needs only another row.
struct Case {
    const char* kind;
    float radius, strength;
    double symmetry;
    BrushKind expectedKind;
    float expectedRadius, expectedStrength;
    bool mirrorX;
};

TEST(BrushSettings, ClampsRadiusAndStrengthAndNamesKinds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Out-of-range input lands on the nearest limit: radius 0.05 gives 0.1 and strength -3 gives
    // -1.
    const Case cases[] = {
        {"draw", 4, 0.6f, 1, BrushKind::draw, 4, 0.6f, true},
        {"inflate", 0.05f, -3, 0, BrushKind::inflate, 0.1f, -1, false},
        {"smooth", nan, 2, -1, BrushKind::smooth, 0.1f, 1, true},
        {"flatten", -5, nan, 0.5, BrushKind::flatten, 0.1f, 0, true},
        {"pinch", 12, -0.25f, 0, BrushKind::draw, 12, -0.25f, false},
        {"", 0.1f, 1, 0, BrushKind::draw, 0.1f, 1, false},
        {"Inflate", 1, 1, 0, BrushKind::draw, 1, 1, false},  // names are exact
    };
    for (const Case& c : cases) {
        const BrushSettings b = makeBrush(c.kind, c.radius, c.strength, c.symmetry);
        EXPECT_EQ(b.kind, c.expectedKind) << c.kind;
        // Exact comparison holds because clamping returns either the input or a constant, with no
        // arithmetic to round.
        EXPECT_EQ(b.radius, c.expectedRadius) << c.kind;
        EXPECT_EQ(b.strength, c.expectedStrength) << c.kind;
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(b.mirror, (std::array<bool, 3>{c.mirrorX, false, false})) << c.kind;
        // makeBrush leaves spacing alone, so the default must survive.
        EXPECT_EQ(b.spacing, 0.25f);
    }
}

}  // namespace
}  // namespace glyptane::engine
