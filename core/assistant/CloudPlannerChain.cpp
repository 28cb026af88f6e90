/*
 * Answers a request with a sanitized plan, a demand for consent or a message error. plan() reads
 * the stored selection, checks the key and then consent, and only after both does it build an
 * exchange and run it over the transport. The routes that end in neither a cloud plan nor a
 * consent demand go through fallback(), which tries the local planner before the keyword planner
 * and hands on the notice it was given.
 */
#include "core/assistant/CloudPlannerChain.h"

#include "core/assistant/KeywordPlanner.h"

namespace glyptane {

using ChainAnswer = std::variant<ChainPlanResult, AIConsentRequiredError, MessageError>;

ChainAnswer CloudPlannerChain::fallback(const std::string& sceneText, const std::string& request,
                                        const std::vector<std::string>& sceneNames, std::optional<PlanMessage> notice) {
    // A missing local planner, a declined plan and a plan that sanitizing leaves without steps are
    // treated alike: the keyword planner gets its turn.
    if (local_) {
        if (auto plan = local_->plan(sceneText, request)) {
            SanitizedPlan clean = sanitizePlan(std::move(*plan));
            if (!clean.plan.steps.empty()) {
                // The engine that answered goes in front of the reason, so arguments {reason}
                // become {appleIntelligence, reason}.
                if (notice) notice->args.insert(notice->args.begin(), "appleIntelligence");
                return ChainPlanResult{std::move(clean), "appleIntelligence", std::nullopt, std::move(notice)};
            }
        }
    }
    auto planned = KeywordPlanner::plan(request, sceneNames);
    if (!planned) return MessageError{"plan.nothingRecognised", {}};
    SanitizedPlan clean = sanitizePlan(std::move(planned->plan));
    if (clean.plan.steps.empty()) return MessageError{"plan.nothingRecognised", {}};
    // The keyword planner's warnings come ahead of those from sanitizing.
    clean.warnings.insert(clean.warnings.begin(), planned->warnings.begin(), planned->warnings.end());
    if (notice) notice->args.insert(notice->args.begin(), "keyword");
    return ChainPlanResult{std::move(clean), "keyword", std::nullopt, std::move(notice)};
}

ChainAnswer CloudPlannerChain::plan(const std::string& sceneText, const std::string& request,
                                    const std::vector<std::string>& sceneNames) {
    const ModelSelection selection = preferences_.selection();
    const AIProvider provider = selection.provider;
    if (provider == AIProvider::quickParser) return fallback(sceneText, request, sceneNames, std::nullopt);
    if (provider == AIProvider::onDevice)
        return fallback(sceneText, request, sceneNames,
                        local_ ? std::nullopt : std::optional<PlanMessage>(PlanMessage{"cloud.fallback.other", {}}));

    const std::string key = keys_.key(provider).value_or("");
    // Checked ahead of consent: a provider lacking a required key falls back without a consent
    // demand.
    if (providerRequiresKey(provider) && key.empty())
        return fallback(sceneText, request, sceneNames, PlanMessage{"cloud.fallback.missingKey", {}});
    const ModelInfo info = modelInfo(selection, preferences_.displayNames());
    if (!consentCovers(selection, preferences_.consent(provider)))
        return AIConsentRequiredError{provider, info.recipient.value_or(""), info.label.value_or(info.name)};

    auto begun = CloudPlanExchange::begin(selection, key, sceneText, request);
    CloudAnswer answer;
    // A failure to begin is folded into the answer, so it takes the same fallback as a failed run.
    if (auto* error = std::get_if<CloudProviderError>(&begun)) {
        answer.kind = CloudAnswer::Kind::error;
        answer.error = *error;
    } else {
        answer = std::get<CloudPlanExchange>(begun).run(transport_);
    }
    if (answer.kind == CloudAnswer::Kind::plan)
        return ChainPlanResult{std::move(answer.plan), "cloud", info.label, std::nullopt};
    // the notice names the planner that answered instead, and why the provider did not
    return fallback(sceneText, request, sceneNames, PlanMessage{"cloud.fallback", {cloudErrorMessage(answer.error).key}});
}

}  // namespace glyptane
