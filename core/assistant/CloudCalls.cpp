/*
 * Answers the host's JSON sub-calls about model providers and drives plan exchanges whose HTTP
 * traffic the host carries. cloudVoiceCall picks a handler by name, parses voiceArgs into one JSON
 * object and passes it on; handlers read their fields through the small argument helpers and
 * answer with a Reply or a failure. A plan takes several calls: cloudBegin stores an exchange and
 * returns its handle, cloudNext gives the request to send, cloudReceive takes the outcome, and
 * after a "retry" the host goes back to cloudNext. The open exchanges sit in one process-wide
 * table under a lock, and cloudFree ends one.
 */
#include "core/assistant/CloudCalls.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include "core/interface/Lock.h"

#include "core/assistant/CloudExchange.h"
#include "core/assistant/CloudSchema.h"
#include "core/assistant/StepDisplay.h"
#include "core/interface/JSONReader.h"

namespace glyptane {

namespace {

using Value = rapidjson::Value;

// ---- The table of open exchanges ----

struct OpenExchange {
    // Held by value and advanced in place, so a call on a handle continues from the state the
    // previous call left.
    CloudPlanExchange exchange;
    std::string label;  // the model's display name, the undo label of the plan it brings
};

// An exchange left open by a host that never frees it is dropped once this many are open, oldest first.
constexpr size_t kMaxOpenExchanges = 64;

// The mutex guards both the map and the counter. Handles only grow and the map is sorted by key,
// so its first entry is the oldest exchange still open; the eviction in insertExchange relies on
// that.
struct ExchangeTable {
    Lock mutex;
    std::map<int64_t, std::shared_ptr<OpenExchange>> open;
    // Starts at 1 and is not wound back when an exchange goes, so a stale handle does not come to
    // mean a newer exchange.
    int64_t next = 1;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
ExchangeTable& table() {
    static ExchangeTable t;
    return t;
}

// Makes room before inserting, so the table never holds more than the limit. With handles 1 to 64
// open, the next insert drops 1 and returns 65; later calls with handle 1 then fail as a bad
// handle.
int64_t insertExchange(std::shared_ptr<OpenExchange> exchange) {
    ExchangeTable& t = table();
    LockGuard lock(t.mutex);
    while (t.open.size() >= kMaxOpenExchanges) t.open.erase(t.open.begin());
    const int64_t handle = t.next++;
    t.open.emplace(handle, std::move(exchange));
    return handle;
}

// Returns a shared owner, not a reference into the map: an exchange evicted or freed by another
// call stays alive until the caller is done with it. The lock covers the lookup only, not the work
// the caller then does on the exchange.
std::shared_ptr<OpenExchange> findExchange(int64_t handle) {
    ExchangeTable& t = table();
    LockGuard lock(t.mutex);
    auto it = t.open.find(handle);
    return it == t.open.end() ? nullptr : it->second;
}

// False when the handle was not in the table, which lets cloudFree report a second free of the
// same handle as a bad handle.
bool removeExchange(int64_t handle) {
    ExchangeTable& t = table();
    LockGuard lock(t.mutex);
    return t.open.erase(handle) > 0;
}

// ---- Arguments ----

Expected<rapidjson::Document> arguments(const Args& args) {
    rapidjson::Document document;
    std::string why;
    // Absent and empty voiceArgs both count as an empty object, so calls without arguments need
    // not send any. Other top-level values, such as an array, are refused below, because the
    // helpers call FindMember, which needs an object.
    const std::string text = args.voiceArgs.value_or("{}");
    if (!json::parse(text.empty() ? "{}" : text, document, &why)) return JSONDecodeError{"voiceArgs is not JSON: " + why};
    if (!document.IsObject()) return JSONDecodeError{"voiceArgs must be an object"};
    return document;
}

// Missing and non-string values both become empty text; use optionalString where absence must be
// told apart from an empty string. The explicit length keeps text after an embedded NUL.
std::string stringArg(const Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsString()) return {};
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

// An empty string in the input is still a value here; only a missing or non-string member gives
// nothing.
std::optional<std::string> optionalString(const Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsString()) return std::nullopt;
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

// Accepts whole numbers however they are written: 200 and 200.0 both give 200, while 200.5, the
// string "200" and a missing member give nothing.
std::optional<int64_t> integerArg(const Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) return std::nullopt;
    const Value& v = it->value;
    if (v.IsInt64()) return v.GetInt64();
    if (v.IsNumber()) {
        const double d = v.GetDouble();
        // The bound keeps the cast within int64_t and below 2^53, where a double still holds whole
        // numbers exactly. The finite check comes first so that the comparison with floor is
        // meaningful.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return int64_t(d);
    }
    return std::nullopt;
}

// what is the field's path as the host knows it and only shapes the message, for example
// "selection.provider is not a provider id: abc".
Expected<AIProvider> providerArg(const Value& v, const char* what) {
    if (!v.IsString()) return JSONDecodeError{std::string(what) + " must be a provider id"};
    auto p = providerFromID(std::string_view(v.GetString(), v.GetStringLength()));
    if (!p) return JSONDecodeError{std::string(what) + " is not a provider id: " + std::string(v.GetString(), v.GetStringLength())};
    return *p;
}

// selection: {"provider": id, "model": text, "baseURL": text}
Expected<ModelSelection> selectionArg(const Value& args) {
    auto it = args.FindMember("selection");
    if (it == args.MemberEnd() || !it->value.IsObject()) return JSONDecodeError{"selection must be an object"};
    const Value& s = it->value;
    auto p = s.FindMember("provider");
    if (p == s.MemberEnd()) return JSONDecodeError{"selection has no provider"};
    auto provider = providerArg(p->value, "selection.provider");
    if (!provider) return std::move(provider).failure();
    ModelSelection out;
    out.provider = *provider;
    out.model = optionalString(s, "model");
    out.baseURL = optionalString(s, "baseURL");
    return out;
}

// A provider given by id ("provider") or taken from the selection.
Expected<AIProvider> providerOf(const Value& args) {
    auto it = args.FindMember("provider");
    if (it != args.MemberEnd()) return providerArg(it->value, "provider");
    auto selection = selectionArg(args);
    if (!selection) return std::move(selection).failure();
    return selection->provider;
}

// Lenient: a missing or non-object member gives an empty map, and entries whose value is not a
// string are skipped. If a name occurs twice, the later value wins.
std::map<std::string, std::string> displayNamesArg(const Value& args) {
    std::map<std::string, std::string> out;
    auto it = args.FindMember("displayNames");
    if (it == args.MemberEnd() || !it->value.IsObject()) return out;
    for (const auto& m : it->value.GetObject())
        if (m.value.IsString())
            out[std::string(m.name.GetString(), m.name.GetStringLength())] = std::string(m.value.GetString(), m.value.GetStringLength());
    return out;
}

// The response body: "body" in voiceArgs, else the call's bytes (bytes as the server sent them).
std::string_view bodyArg(const Value& args, std::span<const uint8_t> bytes, std::string& storage) {
    // The view returned here points into storage, or into the caller's bytes, so both must outlive
    // its use; callers declare storage next to the call for that reason. A "body" string wins over
    // the bytes even when it is empty.
    if (auto body = optionalString(args, "body")) {
        storage = std::move(*body);
        return storage;
    }
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// ---- Results ----

JSONValue optionalText(const std::optional<std::string_view>& v) { return v ? JSONValue(*v) : JSONValue(); }

// Shared by cloudNext and modelsRequestCall, so the host finds a request to send under the same
// field in both replies.
Reply requestReply(const HTTPRequestSpec& request) {
    JSONValue fields = JSONValue::object();
    fields.set("request", requestJSON(request));
    return Reply::ok(std::move(fields));
}

// One label fills both engineLabel and undoLabel. The display steps are derived from the same
// sanitized plan that is returned, so the two agree.
Reply planReply(const SanitizedPlan& plan, const std::string& label) {
    JSONValue fields = JSONValue::object();
    fields.set("engine", "cloud");
    fields.set("engineLabel", label);
    fields.set("undoLabel", label);
    fields.set("plan", planJSON(plan.plan));
    fields.set("steps", stepDisplaysJSON(plan.plan));
    fields.set("warnings", messagesJSON(plan.warnings));
    return Reply::ok(std::move(fields));
}

// The failure's argument shows what was passed: 7 gives "7", a value that is no whole number gives
// its JSON type name, and a missing member gives "none".
EngineError badHandle(const Value& args) {
    auto it = args.FindMember("handle");
    std::string shown = "none";
    if (it != args.MemberEnd()) {
        if (auto h = integerArg(args, "handle")) shown = std::to_string(*h);
        else shown = json::typeName(it->value);
    }
    return EngineError{"engine.badHandle", {shown}};
}

// ---- Sub-calls ----

CallResult providers() {
    JSONValue list = JSONValue::array();
    for (AIProvider p : kAllProviders) {
        JSONValue entry = JSONValue::object();
        entry.set("id", providerID(p));
        entry.set("cloud", isCloudProvider(p));
        entry.set("brand", optionalText(providerBrand(p)));
        entry.set("requiresKey", providerRequiresKey(p));
        entry.set("suggestedModels", JSONValue::strings(suggestedModels(p)));
        entry.set("keyURL", optionalText(keyPageURL(p)));
        entry.set("privacyURL", optionalText(privacyPageURL(p)));
        // The selection asked about carries neither model nor address. A custom provider is
        // therefore not asked and reports a null recipient in this list.
        auto recipient = p == AIProvider::custom ? std::nullopt : providerRecipient(ModelSelection{p, {}, {}});
        entry.set("recipient", optionalText(recipient));
        list.push(std::move(entry));
    }
    JSONValue fields = JSONValue::object();
    fields.set("providers", std::move(list));
    return Reply::ok(std::move(fields));
}

CallResult modelInfoCall(const Value& args) {
    auto selection = selectionArg(args);
    if (!selection) return std::move(selection).failure();
    // displayNames comes from the host with each call; nothing is remembered from an earlier
    // parseModels.
    ModelInfo info = modelInfo(*selection, displayNamesArg(args));
    JSONValue fields = JSONValue::object();
    fields.set("name", info.name);
    fields.set("label", optionalText(info.label));
    fields.set("recipient", optionalText(info.recipient));
    return Reply::ok(std::move(fields));
}

CallResult prettyModel(const Value& args) {
    JSONValue fields = JSONValue::object();
    fields.set("name", prettyModelName(stringArg(args, "id"), displayNamesArg(args)));
    return Reply::ok(std::move(fields));
}

CallResult validateBaseURLCall(const Value& args) {
    auto url = validateBaseURL(stringArg(args, "text"));
    // Whatever made the address unacceptable, the host gets the same invalidBaseURL error under
    // the custom provider, without a detail text.
    if (!url) return cloudErrorMessage(CloudProviderError{AIProvider::custom, CloudReason::invalidBaseURL, std::nullopt});
    JSONValue fields = JSONValue::object();
    fields.set("url", url->url);
    fields.set("host", url->host);
    fields.set("cleartextAllowed", url->cleartextAllowed);
    return Reply::ok(std::move(fields));
}

CallResult consentCoversCall(const Value& args) {
    auto selection = selectionArg(args);
    if (!selection) return std::move(selection).failure();
    // Stays empty when "record" is missing or not an object. An object with missing fields still
    // counts as a record, with version 0 and empty texts, and consentCovers decides on it.
    std::optional<AIConsentRecord> record;
    auto it = args.FindMember("record");
    if (it != args.MemberEnd() && it->value.IsObject()) {
        AIConsentRecord r;
        r.version = integerArg(it->value, "version").value_or(0);
        r.recipient = stringArg(it->value, "recipient");
        r.date = stringArg(it->value, "date");
        record = r;
    }
    JSONValue fields = JSONValue::object();
    fields.set("covers", consentCovers(*selection, record));
    return Reply::ok(std::move(fields));
}

CallResult promptCall(const Value& args) {
    JSONValue fields = JSONValue::object();
    // The system prompt is fixed to the JSON style; only the user message depends on the
    // arguments.
    fields.set("system", systemPrompt(PromptStyle::json));
    fields.set("user", userMessage(stringArg(args, "sceneText"), stringArg(args, "request")));
    return Reply::ok(std::move(fields));
}

// The exchange enters the table only after begin has succeeded, so an error reply leaves no handle
// to free.
CallResult cloudBegin(const Value& args) {
    auto selection = selectionArg(args);
    if (!selection) return std::move(selection).failure();
    auto begun = CloudPlanExchange::begin(*selection, stringArg(args, "key"), stringArg(args, "sceneText"),
                                          stringArg(args, "request"));
    if (auto* error = std::get_if<CloudProviderError>(&begun)) return cloudErrorMessage(*error);
    ModelSelection shown = *selection;
    // The label is built from the model the exchange really uses, not from the selection, whose
    // model may be absent. It must be read before the exchange is moved out of begun below.
    shown.model = std::get<CloudPlanExchange>(begun).model();
    ModelInfo info = modelInfo(shown, displayNamesArg(args));
    // The label is settled once here, so displayNames matters at cloudBegin and is not read again
    // by cloudReceive.
    auto open = std::make_shared<OpenExchange>(OpenExchange{std::move(std::get<CloudPlanExchange>(begun)), info.label.value_or(info.name)});
    JSONValue fields = JSONValue::object();
    // With the table full, this insert closes the oldest exchange, whose handle then stops
    // working.
    fields.set("handle", insertExchange(std::move(open)));
    return Reply::ok(std::move(fields));
}

CallResult cloudNext(const Value& args) {
    auto handle = integerArg(args, "handle");
    // A missing or malformed handle, a freed one and an evicted one all end in the same bad-handle
    // failure.
    auto open = handle ? findExchange(*handle) : nullptr;
    if (!open) return badHandle(args);
    return requestReply(open->exchange.nextRequest());
}

// Nothing means the host did get a response. The four known words map to their own kinds without a
// message; other text, say "TLS failed", becomes kind other and travels on as the message.
std::optional<HTTPTransportError> transportErrorArg(const Value& args) {
    auto text = optionalString(args, "transportError");
    if (!text) return std::nullopt;
    using K = HTTPTransportError::Kind;
    if (*text == "offline") return HTTPTransportError{K::offline, {}};
    if (*text == "timeout") return HTTPTransportError{K::timeout, {}};
    if (*text == "cannotReachServer") return HTTPTransportError{K::cannotReachServer, {}};
    if (*text == "cancelled") return HTTPTransportError{K::cancelled, {}};
    return HTTPTransportError{K::other, *text};
}

// Takes the outcome of the request last given by cloudNext. No result removes the exchange from
// the table, not even a plan or an error, so the host still has to call cloudFree.
CallResult cloudReceive(const Value& args, std::span<const uint8_t> bytes) {
    auto handle = integerArg(args, "handle");
    auto open = handle ? findExchange(*handle) : nullptr;
    if (!open) return badHandle(args);
    CloudAnswer answer;
    // A transport error takes precedence: status and body are not looked at when it is present.
    if (auto failure = transportErrorArg(args)) {
        answer = open->exchange.receiveFailure(*failure);
    } else {
        std::string storage;
        // A missing status is handed on as 0. storage is declared outside the call so that the
        // body view stays valid while receive reads it.
        answer = open->exchange.receive(integerArg(args, "status").value_or(0), bodyArg(args, bytes, storage));
    }
    switch (answer.kind) {
        case CloudAnswer::Kind::plan: return planReply(answer.plan, open->label);
        // The reply carries no request; the host fetches the changed one with cloudNext on the
        // same handle.
        case CloudAnswer::Kind::retry: {
            JSONValue fields = JSONValue::object();
            fields.set("retry", true);
            return Reply::ok(std::move(fields));
        }
        // Leaves the switch for the shared error return below, which therefore also covers a kind
        // without a case here.
        case CloudAnswer::Kind::error: break;
    }
    return cloudErrorMessage(answer.error);
}

CallResult cloudFree(const Value& args) {
    auto handle = integerArg(args, "handle");
    if (!handle || !removeExchange(*handle)) return badHandle(args);
    return Reply::ok();
}

CallResult modelsRequestCall(const Value& args) {
    auto selection = selectionArg(args);
    if (!selection) return std::move(selection).failure();
    // A separate "provider" replaces only the provider; model and base address still come from the
    // selection, which is required either way.
    if (auto it = args.FindMember("provider"); it != args.MemberEnd()) {
        auto provider = providerArg(it->value, "provider");
        if (!provider) return std::move(provider).failure();
        selection->provider = *provider;
    }
    auto request = modelsRequest(*selection, stringArg(args, "key"));
    if (auto* error = std::get_if<CloudProviderError>(&request)) return cloudErrorMessage(*error);
    return requestReply(std::get<HTTPRequestSpec>(request));
}

// A provider's error text may echo what it was sent; the key, when the host passes it, is blanked out.
CloudProviderError scrubbed(CloudProviderError error, const Value& args) {
    // Only the payload can hold server text, so provider and reason stay as they are. This path
    // has no exchange that knows the key, so the host has to send "key" along for it to be
    // blanked.
    if (error.payload) error.payload = withoutSecret(std::move(*error.payload), stringArg(args, "key"));
    return error;
}

// Needs no handle: the provider is named by "provider" or by the selection, and the response comes
// with the call.
CallResult parseModelsCall(const Value& args, std::span<const uint8_t> bytes) {
    auto provider = providerOf(args);
    if (!provider) return std::move(provider).failure();
    std::string storage;
    auto models = parseModels(*provider, integerArg(args, "status").value_or(0), bodyArg(args, bytes, storage));
    // The error is scrubbed before it becomes a message, because its payload can quote the
    // server's text.
    if (auto* error = std::get_if<CloudProviderError>(&models)) return cloudErrorMessage(scrubbed(*error, args));
    const ModelList& list = std::get<ModelList>(models);
    JSONValue names = JSONValue::object();
    for (const auto& [id, name] : list.displayNames) names.set(id, name);
    JSONValue fields = JSONValue::object();
    fields.set("models", JSONValue::strings(list.ids));
    fields.set("displayNames", std::move(names));
    return Reply::ok(std::move(fields));
}

// Turns a failed response into the matching error outside an exchange. "model" is passed on so
// that a modelNotFound error can name it.
CallResult statusErrorCall(const Value& args, std::span<const uint8_t> bytes) {
    auto provider = providerOf(args);
    if (!provider) return std::move(provider).failure();
    std::string storage;
    const int64_t status = integerArg(args, "status").value_or(0);
    // A missing, zero or negative status means there was no HTTP response to classify, so the body
    // is ignored and a network error is returned.
    if (status <= 0) return cloudErrorMessage(CloudProviderError{*provider, CloudReason::network, CloudDetail::noHTTPResponse});
    return cloudErrorMessage(scrubbed(classifyFailure(*provider, status, bodyArg(args, bytes, storage), stringArg(args, "model")), args));
}

}  // namespace

std::optional<CallResult> cloudVoiceCall(std::string_view op, const Args& args, std::span<const uint8_t> bytes) {
    static constexpr std::string_view kNames[] = {"providers", "modelInfo",   "prettyModel", "validateBaseURL", "consentCovers",
                                                  "prompt",    "cloudBegin",  "cloudNext",   "cloudReceive",    "cloudFree",
                                                  "modelsRequest", "parseModels", "statusError"};
    // The name is checked before the arguments are parsed: an op that belongs elsewhere gives
    // nothing, even with malformed voiceArgs, and the caller can try other handlers.
    if (std::find(std::begin(kNames), std::end(kNames), op) == std::end(kNames)) return std::nullopt;
    auto parsed = arguments(args);
    if (!parsed) return CallResult(std::move(parsed).failure());
    // Refers into parsed, which lives until this function returns; the handlers read it in place.
    const Value& a = *parsed;
    if (op == "providers") return providers();
    if (op == "modelInfo") return modelInfoCall(a);
    if (op == "prettyModel") return prettyModel(a);
    if (op == "validateBaseURL") return validateBaseURLCall(a);
    if (op == "consentCovers") return consentCoversCall(a);
    if (op == "prompt") return promptCall(a);
    if (op == "cloudBegin") return cloudBegin(a);
    if (op == "cloudNext") return cloudNext(a);
    if (op == "cloudReceive") return cloudReceive(a, bytes);
    if (op == "cloudFree") return cloudFree(a);
    if (op == "modelsRequest") return modelsRequestCall(a);
    if (op == "parseModels") return parseModelsCall(a, bytes);
    // Reached for "statusError" alone, since the other names returned above. A name added to
    // kNames without its own branch would end up here.
    return statusErrorCall(a, bytes);
}

// Counts table entries under the lock; an exchange already evicted or freed is not included, even
// if a running call still holds it.
size_t openCloudExchanges() {
    ExchangeTable& t = table();
    LockGuard lock(t.mutex);
    return t.open.size();
}

}  // namespace glyptane
