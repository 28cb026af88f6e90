#pragma once
// The assistant's calls. "voice" runs without the document: "quickPlan" (the keyword planner),
// "parsePlanText" (a model's text answer read as a plan), "display" (the step lines of a plan) and
// "compileStandalone" (does a plan compile against an empty scene), and the model providers' and cloud
// exchange's sub-calls of CloudCalls.h. "voiceDoc" works on the document:
// "compile" (against the current scene), and "planBegin", "planStep", "planFinish", which build a plan
// step by step inside one undo group. Both take the sub-call in "voice" and its arguments as JSON text
// in "voiceArgs"; an unknown sub-call answers "engine.unknownCall" with its name.
#include "core/interface/CallTable.h"

namespace glyptane {

CallResult voiceCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
CallResult voiceDocCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);

}  // namespace glyptane
