#pragma once
// PlanSanitizer: cleans a plan before it is compiled. Sizes are clamped to [1, 500] mm, coordinates to
// [-1000, 1000], amount to [0, 1000], count to [1, 50], the scale factor to [0.05, 20]; the rotation is
// taken modulo 360. Steps that cannot do anything are dropped with a "plan.skippedStep" warning, and
// only the first 12 steps are kept ("plan.keptFirstSteps" with "12").
#include <vector>

#include "core/assistant/BuildPlan.h"

namespace glyptane {

inline constexpr size_t kMaxPlanSteps = 12;

struct SanitizedPlan {
    BuildPlan plan;
    std::vector<PlanMessage> warnings;
};

SanitizedPlan sanitizePlan(BuildPlan plan);

}  // namespace glyptane
