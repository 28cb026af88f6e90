// The cloud exchange's reading of what a language-model service answers: responses to a plan request
// (through the exchange's retry ladder) and to a model-list request. Every body becomes a plan, a retry
// or a mapped error, and the API key never shows in what comes back, whatever the server echoes.
//
// Input: the first byte picks the provider (Anthropic, OpenAI, Gemini or a custom server) and the model;
// then come responses, each a status byte (an index into a table of statuses) and a body up to the next
// NUL byte. The first response also goes to the model-list reader.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/assistant/CloudExchange.h"
#include "fuzz/FuzzCheck.h"

namespace glyptane {
namespace {

constexpr std::string_view kKey = "sk-fuzz-0123456789SECRET";
constexpr int64_t kStatuses[] = {200, 201, 204, 299, 0,   -1,  300, 400, 401, 403, 404,
                                 408, 409, 413, 422, 429, 500, 502, 503, 504, 529, 999};

void checkScrubbed(std::string_view text, std::string_view where) {
    fuzz::check(text.find(kKey) == std::string_view::npos, "the API key shows in an answer", where);
}

void checkError(const CloudProviderError& error) {
    if (error.payload) checkScrubbed(*error.payload, "an error's payload");
    const MessageError message = cloudErrorMessage(error);
    fuzz::check(message.key.starts_with("cloud."), "an error key outside cloud.", message.key);
}

void checkAnswer(const CloudAnswer& answer) {
    if (answer.kind == CloudAnswer::Kind::error) return checkError(answer.error);
    if (answer.kind != CloudAnswer::Kind::plan) return;
    checkScrubbed(answer.plan.plan.summary, "a plan's summary");
    for (const BuildStep& step : answer.plan.plan.steps)
        for (const std::optional<std::string>* text : {&step.target, &step.relativeTo, &step.color, &step.tool})
            if (*text) checkScrubbed(**text, "a step's text");
}

}  // namespace
}  // namespace glyptane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyptane;
    if (size == 0) return 0;
    constexpr AIProvider providers[] = {AIProvider::anthropic, AIProvider::openAI, AIProvider::gemini,
                                        AIProvider::custom};
    ModelSelection selection;
    selection.provider = providers[data[0] % 4];
    if (selection.provider == AIProvider::custom) selection.baseURL = "http://localhost:8080/v1";
    const auto& models = suggestedModels(selection.provider);
    if (!models.empty()) selection.model = models[(data[0] / 4) % models.size()];
    if (!selection.model) selection.model = "local-model";

    auto opened = CloudPlanExchange::begin(selection, std::string(kKey), "{\"objects\":[]}", "a red mug");
    if (auto* error = std::get_if<CloudProviderError>(&opened)) {
        checkError(*error);
        return 0;
    }
    CloudPlanExchange& exchange = std::get<CloudPlanExchange>(opened);

    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (bool first = true; !rest.empty(); first = false) {
        const int64_t status = kStatuses[uint8_t(rest[0]) % std::size(kStatuses)];
        rest.remove_prefix(1);
        const size_t end = rest.find('\0');
        const std::string_view body = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (first) {
            auto models = parseModels(selection.provider, status, body);
            // (the call layer blanks the key out of these, as it alone is given the key)
            if (auto* error = std::get_if<CloudProviderError>(&models))
                fuzz::check(cloudErrorMessage(*error).key.starts_with("cloud."), "an error key outside cloud.");
        }
        (void)exchange.nextRequest();
        const CloudAnswer answer = exchange.receive(status, body);
        checkAnswer(answer);
        if (answer.kind != CloudAnswer::Kind::retry) break;
    }
    return 0;
}
