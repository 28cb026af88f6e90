#pragma once
// BuildPlanJSON: reading a plan from outside (a language model's answer, a front end's plan) leniently.
//
// A top-level array is the steps of a plan. An object without "steps" is looked into under "plan",
// "buildPlan", "build_plan", "input" and "components" (an object, or a string holding JSON of one).
// Per step, the action and the enumerated fields are compared after lower-casing and dropping everything
// but letters and digits; a step with an unknown action is dropped, an unknown enumerated value is
// ignored. A string field that is empty after trimming, or "null", is absent; a number given for a string
// field becomes its text. A number field takes a number or a string (with "mm" removed); values that are
// not finite numbers are absent. Nothing in the input can make the reader fail other than with a
// DecodeError, whose reason is one of the fixed sentences below.
#include <string>
#include <string_view>

#include "core/assistant/BuildPlan.h"
#include "core/interface/Expected.h"

namespace glyptane {

struct PlanDecodeError {
    std::string reason;
};

inline constexpr const char* kPlanNotJSON = "The answer wasn't valid JSON.";
inline constexpr const char* kPlanNotObject = "The answer wasn't a JSON object.";
inline constexpr const char* kPlanNoSteps = "The answer had no steps.";
inline constexpr const char* kPlanNoUsableStep = "None of the steps could be understood.";

// The plan in the text, or the reason it cannot be read.
struct PlanReadResult {
    bool ok = false;
    BuildPlan plan;
    PlanDecodeError error;
};
PlanReadResult readBuildPlan(std::string_view text);

// The same reading as a failure for the call envelope: "plan.badAnswer" with the reason.
Expected<BuildPlan> decodeBuildPlan(std::string_view text);

// A language model's text answer cut down to its JSON: code fences and prose around the first "{" (or
// "[") and the matching last "}" (or "]") are dropped.
std::string_view planJSONInText(std::string_view text);

}  // namespace glyptane
