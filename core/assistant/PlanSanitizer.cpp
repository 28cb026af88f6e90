/*
 * Makes the numbers of a plan usable, then removes steps with no effect and cuts the plan to its
 * maximum length. The order matters: a non-finite value is dropped first, which can leave a step
 * with nothing to do, and the length is checked on the steps that remain.
 */
#include "core/assistant/PlanSanitizer.h"

#include <algorithm>
#include <cmath>

#include "core/assistant/ColorNames.h"

namespace glyptane {

namespace {

void clampField(std::optional<double>& v, double low, double high) {
    if (!v) return;
    // A non-finite value counts as not given; std::clamp would let NaN through.
    if (!std::isfinite(*v)) {
        v.reset();
        return;
    }
    v = std::clamp(*v, low, high);
}

// Why a step can do nothing, or nullptr when it can.
bool isUseless(const BuildStep& s) {
    // Follows the cases in which the step compiler would have nothing to run or lacks a shape.
    switch (s.action) {
        case BuildAction::addPrimitive: return !s.shape;
        case BuildAction::rotate: return !s.rotationDegrees || *s.rotationDegrees == 0;
        case BuildAction::scale: return !s.scaleFactor || *s.scaleFactor == 1;
        case BuildAction::setColor: return !(s.color && resolveColor(*s.color)) && !s.finish;
        case BuildAction::addModifier: return !s.modifier;
        case BuildAction::boolean:
        case BuildAction::duplicate: return false;
        case BuildAction::rename: return !s.tool && !s.relativeTo;
        case BuildAction::move: return !s.x && !s.y && !s.z && !s.relation && !s.relativeTo;
        case BuildAction::remove: return false;
    }
    return false;
}

}  // namespace

SanitizedPlan sanitizePlan(BuildPlan plan) {
    SanitizedPlan out;
    out.plan.summary = std::move(plan.summary);
    int stepNumber = 0;
    for (BuildStep& s : plan.steps) {
        // Counts dropped steps too, so warnings use the positions of the incoming plan.
        ++stepNumber;
        clampField(s.width, 1, 500);
        clampField(s.height, 1, 500);
        clampField(s.depth, 1, 500);
        clampField(s.x, -1000, 1000);
        clampField(s.y, -1000, 1000);
        clampField(s.z, -1000, 1000);
        clampField(s.amount, 0, 1000);
        if (s.count) s.count = std::clamp<int64_t>(*s.count, 1, 50);
        if (s.rotationDegrees) {
            if (!std::isfinite(*s.rotationDegrees)) s.rotationDegrees.reset();
            else s.rotationDegrees = std::fmod(*s.rotationDegrees, 360.0);
        }
        clampField(s.scaleFactor, 0.05, 20);
        if (isUseless(s)) {
            out.warnings.push_back({"plan.skippedStep", {std::to_string(stepNumber), std::string(actionName(s.action))}});
            continue;
        }
        // A torus without sizes thus gets width 20, not the compiler's own 32.
        if (s.action == BuildAction::addPrimitive && !s.width && !s.height && !s.depth) s.width = 20;
        out.plan.steps.push_back(std::move(s));
    }
    if (out.plan.steps.size() > kMaxPlanSteps) {
        out.plan.steps.resize(kMaxPlanSteps);
        out.warnings.push_back({"plan.keptFirstSteps", {std::to_string(kMaxPlanSteps)}});
    }
    return out;
}

}  // namespace glyptane
