#pragma once
// runTool: a tool button or key of the edit modes, with the tool options the inspector holds, turned into
// the one element command (or, in object mode, the one undo group) that the current selection calls for.
#include <optional>
#include <string_view>

#include "core/document/SceneCommand.h"
#include "core/interface/CallTable.h"

namespace glyptane {

// The options of the edit tools. Every key of the options text is optional and a missing or mistyped
// key keeps its default; a text that is not a JSON object leaves every option at its default.
struct EditToolOptions {
    float extrudeDistanceMm = 10;
    float insetThicknessMm = 2;
    bool insetIndividual = false;
    float bevelWidthMm = 1;
    int64_t bevelSegments = 1;
    int64_t loopCuts = 1;
    command::MergeMode mergeMode = command::MergeMode::atCenter;
    float mergeDistanceMm = 0.1f;
};

EditToolOptions decodeEditToolOptions(std::string_view text);

// runTool: tool, options -> {"ok":true}, or the tool's refusal ("tool.*", "edit.selectFirst",
// "edit.locked"), or the command's own error. An unknown tool name answers engine.badJSON.
CallResult runToolCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);

}  // namespace glyptane
