// The build-plan reader (a language model's answer, a plan handed in by "voice" and "voiceDoc"): any text
// either fails with one of the reader's fixed reasons or reads into a plan that, once sanitised, compiles
// against an empty scene without fault: its commands run or are refused, and the scene they leave holds
// only valid meshes.
#include <cstdint>
#include <string_view>

#include "core/assistant/BuildPlanJSON.h"
#include "core/assistant/PlanCompiler.h"
#include "core/assistant/PlanSanitizer.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyptane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string_view json = planJSONInText(text);
    fuzz::check(json.empty() || (json.data() >= text.data() && json.data() + json.size() <= text.data() + text.size()),
                "the JSON found in an answer is not a part of it");
    PlanReadResult read = readBuildPlan(text);
    if (!read.ok) {
        const std::string& why = read.error.reason;
        fuzz::check(why == kPlanNotJSON || why == kPlanNotObject || why == kPlanNoSteps || why == kPlanNoUsableStep,
                    "a read failure with a reason of its own", why);
        return 0;
    }
    const SanitizedPlan plan = sanitizePlan(std::move(read.plan));
    fuzz::check(plan.plan.steps.size() <= kMaxPlanSteps, "a sanitised plan keeps too many steps");
    auto scene = compilePlan(plan.plan, Scene{});
    if (!scene) return 0;
    for (const SceneObject& object : scene->objects) {
        const auto problems = object.mesh.validate();
        fuzz::check(problems.empty(), "a plan built an invalid mesh", problems.empty() ? "" : problems.front());
    }
    return 0;
}
