#pragma once
// What a language model is told: the system prompt (the modelling conventions, recipes and rules, with an
// instruction for tool use or for a JSON answer), the user message (the scene and the request), and the
// JSON schema of a build plan in the three dialects the providers accept.
#include <string>
#include <string_view>

#include "core/interface/JSONValue.h"

namespace glyptane {

inline constexpr const char* kPlanToolName = "submit_build_plan";

enum class PromptStyle { toolUse, json };
enum class SchemaFlavor { anthropic, openAIStrict, gemini };

std::string systemPrompt(PromptStyle style);
std::string userMessage(std::string_view sceneText, std::string_view request);
JSONValue buildPlanSchema(SchemaFlavor flavor);

}  // namespace glyptane
