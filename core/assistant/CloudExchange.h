#pragma once
// The exchange with a hosted language model that turns a request into a build plan.
//
// The core opens no connection itself: CloudPlanExchange is a state machine. The host asks it for the
// next request (URL, method, headers, body, time-out), performs it with its own HTTP client and hands the
// status and body back; the exchange answers with a plan, with "retry" (the provider refused an option of
// the request, so the next request leaves it out), or with a CloudProviderError. Response bodies are read
// leniently and defensively: anything a server sends becomes a plan or a mapped error.
//
// The API key appears in exactly one place: the header of the request the host is about to send. Texts
// passed through from a server or a transport (error messages) have the key blanked out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/assistant/BuildPlan.h"
#include "core/assistant/CloudProviders.h"
#include "core/assistant/PlanSanitizer.h"
#include "core/interface/Failure.h"
#include "core/interface/JSONValue.h"

namespace glyptane {

struct HTTPRequestSpec {
    std::optional<std::string> url;
    std::optional<std::string> httpMethod;
    std::vector<std::pair<std::string, std::string>> headerFields;
    std::optional<std::string> httpBody;
    double timeoutInterval = 60;
};

struct HTTPResponseData {
    int64_t status = 0;
    std::string body;
};

struct HTTPTransportError {
    enum class Kind { other, offline, timeout, cannotReachServer, cancelled };
    Kind kind = Kind::other;
    std::string message;  // for other
};

class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    virtual std::variant<HTTPResponseData, HTTPTransportError> send(const HTTPRequestSpec& request) = 0;
};

// The core's own transport: it has no network, so every send fails with other("no transport").
class NoHTTPTransport final : public HTTPTransport {
public:
    std::variant<HTTPResponseData, HTTPTransportError> send(const HTTPRequestSpec&) override {
        return HTTPTransportError{HTTPTransportError::Kind::other, "no transport"};
    }
};

enum class CloudReason {
    modelNotFound, badRequest, server, network, badResponse, missingKey, invalidKey, permissionDenied,
    rateLimited, quotaExceeded, overloaded, offline, timeout, cannotReachServer, refused, invalidBaseURL,
    notFoundAtAddress
};
std::string_view cloudReasonName(CloudReason reason);

// The fixed detail texts the exchange produces itself (a provider's own messages pass through as sent).
namespace CloudDetail {
inline constexpr const char* cutOff = "the answer was cut off";
inline constexpr const char* noPlan = "no plan in the answer";
inline constexpr const char* noModelList = "no model list";
inline constexpr const char* noChoices = "no choices in the answer";
inline constexpr const char* emptyAnswer = "empty answer";
inline constexpr const char* noCandidates = "no candidates in the answer";
inline constexpr const char* noUsableSteps = "no usable steps";
inline constexpr const char* enterModelID = "enter a model ID in AI Models";
inline constexpr const char* notJSON = "not JSON";
inline constexpr const char* notCloudProvider = "not a cloud provider";
inline constexpr const char* noHTTPResponse = "no HTTP response";
}  // namespace CloudDetail

struct CloudProviderError {
    AIProvider provider = AIProvider::custom;
    CloudReason reason = CloudReason::badResponse;
    std::optional<std::string> payload;  // model, message, status or detail for the cases that carry one
};

// "cloud." + the reason's name, with the provider id and the payload as arguments.
MessageError cloudErrorMessage(const CloudProviderError& error);

// A failed response (not 2xx) classified by status and message. model names the model for modelNotFound.
CloudProviderError classifyFailure(AIProvider provider, int64_t status, std::string_view body, std::string_view model);
// A failure of the host's transport (time-out, offline, ...).
CloudProviderError transportFailure(AIProvider provider, const HTTPTransportError& error);

struct AnthropicOptions {
    bool forceTool = false;
    bool strict = true;
    bool refusalFallbacks = false;
};
// The options a model starts with: strict on, forceTool for the models known to take a forced tool
// choice, refusal fallbacks for the models that offer them.
AnthropicOptions anthropicOptionsFor(std::string_view model);

enum class ResponseFormat { jsonSchema, jsonObject, none };

// A provider's endpoint: the base address (ending in "/"), the model and the key.
struct ProviderEndpoint {
    AIProvider provider = AIProvider::anthropic;
    std::string baseURL;
    std::string model;
    std::string apiKey;  // may be empty for custom
};

HTTPRequestSpec anthropicRequest(const ProviderEndpoint& endpoint, const AnthropicOptions& options,
                                 std::string_view sceneText, std::string_view request);
HTTPRequestSpec openAIRequest(const ProviderEndpoint& endpoint, ResponseFormat format, std::string_view sceneText,
                              std::string_view request);
HTTPRequestSpec geminiRequest(const ProviderEndpoint& endpoint, std::string_view sceneText, std::string_view request);

// What a response gave.
struct CloudAnswer {
    enum class Kind { plan, retry, error } kind = Kind::error;
    SanitizedPlan plan;
    CloudProviderError error;
};

// The plan in a successful (2xx) response body of a provider, or the reason there is none.
CloudAnswer parseSuccess(AIProvider provider, std::string_view body);

class CloudPlanExchange {
public:
    // Opens an exchange for the selection; fails with missingKey, invalidBaseURL or badRequest.
    static std::variant<CloudPlanExchange, CloudProviderError> begin(const ModelSelection& selection, std::string key,
                                                                     std::string sceneText, std::string request);

    HTTPRequestSpec nextRequest();
    // A response to the last request: a plan, a retry with a degraded request, or an error.
    CloudAnswer receive(int64_t status, std::string_view body);
    CloudAnswer receiveFailure(const HTTPTransportError& error);
    // Runs the whole exchange over a transport.
    CloudAnswer run(HTTPTransport& transport);

    AIProvider provider() const { return endpoint_.provider; }
    const std::string& model() const { return endpoint_.model; }
    const std::optional<HTTPRequestSpec>& lastRequest() const { return lastRequest_; }

    // Kept for the retry ladder's state; read by tests.
    AnthropicOptions anthropicOptions() const { return options_; }
    int attempt() const { return attempt_; }

private:
    CloudPlanExchange() = default;
    CloudProviderError scrubbed(CloudProviderError error) const;

    ProviderEndpoint endpoint_;
    std::string sceneText_, request_;
    AnthropicOptions options_;
    int attempt_ = 0;
    std::vector<ResponseFormat> formats_;
    size_t formatIndex_ = 0;
    std::optional<HTTPRequestSpec> lastRequest_;
};

// The model-list request of a provider, and the ids (with display names where given) of its answer.
std::variant<HTTPRequestSpec, CloudProviderError> modelsRequest(const ModelSelection& selection, std::string_view key);
struct ModelList {
    std::vector<std::string> ids;
    std::map<std::string, std::string> displayNames;
};
std::variant<ModelList, CloudProviderError> parseModels(AIProvider provider, int64_t status, std::string_view body);

// Text with every occurrence of secret replaced (keys echoed back by a server must not be shown).
std::string withoutSecret(std::string text, std::string_view secret);

// Request as the host receives it: {url, method, headers: [{name, value}], body, timeout}.
JSONValue requestJSON(const HTTPRequestSpec& request);

}  // namespace glyptane
