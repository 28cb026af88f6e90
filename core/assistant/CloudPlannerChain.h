#pragma once
// CloudPlannerChain: planning for a host that owns an HTTP transport. The selected provider's planner is
// tried; a cloud provider without a key, or one that fails, falls back to the on-device planner when the
// host has one, else to the keyword planner, with a notice saying so. A cloud provider whose consent
// record does not cover its recipient is not asked at all: the host is told consent is required.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/assistant/CloudExchange.h"

namespace glyptane {

// A planner on the device itself (a host's local language model); the core has none of its own.
class LocalPlanner {
public:
    virtual ~LocalPlanner() = default;
    virtual std::optional<BuildPlan> plan(const std::string& sceneText, const std::string& request) = 0;
};

struct ChainPlanResult {
    SanitizedPlan plan;
    std::string engine;  // "appleIntelligence", "keyword" or "cloud"
    std::optional<std::string> engineLabel;
    std::optional<PlanMessage> fallbackNotice;
};

struct AIConsentRequiredError {
    AIProvider provider = AIProvider::anthropic;
    std::string recipient;
    std::string modelName;
};

class CloudPlannerChain {
public:
    CloudPlannerChain(AIModelPreferences& preferences, APIKeyStore& keys, HTTPTransport& transport, LocalPlanner* local)
        : preferences_(preferences), keys_(keys), transport_(transport), local_(local) {}

    // The plan, consent to ask for, or the keyword planner's own failure ("plan.nothingRecognised").
    std::variant<ChainPlanResult, AIConsentRequiredError, MessageError> plan(const std::string& sceneText,
                                                                             const std::string& request,
                                                                             const std::vector<std::string>& sceneNames);

private:
    std::variant<ChainPlanResult, AIConsentRequiredError, MessageError> fallback(const std::string& sceneText,
                                                                                 const std::string& request,
                                                                                 const std::vector<std::string>& sceneNames,
                                                                                 std::optional<PlanMessage> notice);

    AIModelPreferences& preferences_;
    APIKeyStore& keys_;
    HTTPTransport& transport_;
    LocalPlanner* local_;
};

}  // namespace glyptane
