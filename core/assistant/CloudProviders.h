#pragma once
// The language-model providers the assistant can ask for a build plan: the catalogue (ids, brands,
// suggested models, addresses), the user's model selection and its display names, the check of a custom
// server's base address, the consent record that must cover a provider before anything is sent to it,
// and the small stores where preferences and keys are kept (in memory here; a host keeps them its own way).
#include <chrono>
#include <map>
#include "core/interface/Lock.h"
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/interface/JSONValue.h"

namespace glyptane {

enum class AIProvider { onDevice, quickParser, anthropic, openAI, gemini, custom };

inline constexpr AIProvider kAllProviders[] = {AIProvider::onDevice, AIProvider::quickParser, AIProvider::anthropic,
                                               AIProvider::openAI,   AIProvider::gemini,      AIProvider::custom};

std::string_view providerID(AIProvider p);
std::optional<AIProvider> providerFromID(std::string_view id);
bool isCloudProvider(AIProvider p);
bool providerRequiresKey(AIProvider p);
std::optional<std::string_view> providerBrand(AIProvider p);
const std::vector<std::string>& suggestedModels(AIProvider p);
// The default model: the first suggested one (none for providers without models).
std::optional<std::string> defaultModel(AIProvider p);
// The hosted providers' API base address (ending in "/"), key page and privacy page.
std::optional<std::string_view> defaultBaseURL(AIProvider p);
std::optional<std::string_view> keyPageURL(AIProvider p);
std::optional<std::string_view> privacyPageURL(AIProvider p);

struct ModelSelection {
    AIProvider provider = AIProvider::quickParser;
    std::optional<std::string> model;
    std::optional<std::string> baseURL;  // custom only
};

// A base address that passed the check: without trailing "/", its host lower-cased and without brackets.
struct BaseURL {
    std::string url;
    std::string host;
    bool cleartextAllowed = false;
};

// Trailing "/" removed; the scheme must be http or https and a host present. Plain http is allowed only
// to this machine, an emulator's host address or a ".localhost"/".local" name.
std::optional<BaseURL> validateBaseURL(std::string_view text);

// The host a provider's requests go to: its base address's host; for custom, the configured address's.
std::optional<std::string> providerRecipient(const ModelSelection& selection);

// A model id's display name: a stored display name wins; "claude-haiku-4-5" -> "Claude Haiku 4.5"
// (a trailing eight-digit date dropped); any other id shows as itself.
std::string prettyModelName(std::string_view id, const std::map<std::string, std::string>& displayNames);

struct ModelInfo {
    std::string name;                   // "Claude Opus 5 · Anthropic"
    std::optional<std::string> label;   // the model's display name, else the brand
    std::optional<std::string> recipient;
};
ModelInfo modelInfo(const ModelSelection& selection, const std::map<std::string, std::string>& displayNames);

struct AIConsentRecord {
    int64_t version = 0;
    std::string recipient;
    std::string date;  // ISO 8601 text as the host stored it
};

// A non-cloud provider needs no consent; a cloud provider is covered by a record of version 1 or later
// whose recipient is the provider's recipient (ignoring case).
bool consentCovers(const ModelSelection& selection, const std::optional<AIConsentRecord>& record);

// ---- Preferences and keys ----

struct PreferenceValue;
using PreferenceRecord = std::map<std::string, PreferenceValue>;
struct PreferenceValue {
    std::variant<std::string, int64_t, std::chrono::system_clock::time_point, std::vector<std::string>,
                 std::map<std::string, std::string>, PreferenceRecord>
        value;
};

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    virtual std::optional<PreferenceValue> get(const std::string& key) const = 0;
    virtual void set(const std::string& key, PreferenceValue value) = 0;
    virtual void remove(const std::string& key) = 0;
};

class InMemoryPreferencesStore final : public PreferencesStore {
public:
    std::optional<PreferenceValue> get(const std::string& key) const override;
    void set(const std::string& key, PreferenceValue value) override;
    void remove(const std::string& key) override;

private:
    mutable Lock mutex_;
    std::map<std::string, PreferenceValue> values_;
};

class APIKeyStore {
public:
    virtual ~APIKeyStore() = default;
    virtual std::optional<std::string> key(AIProvider provider) const = 0;
    virtual void setKey(AIProvider provider, std::string key) = 0;
    virtual void removeKey(AIProvider provider) = 0;
};

class InMemoryKeyStore final : public APIKeyStore {
public:
    std::optional<std::string> key(AIProvider provider) const override;
    void setKey(AIProvider provider, std::string key) override;
    void removeKey(AIProvider provider) override;

private:
    mutable Lock mutex_;
    std::map<AIProvider, std::string> keys_;
};

// The assistant's preferences over a store. Keys are never kept here (they live in an APIKeyStore).
class AIModelPreferences {
public:
    explicit AIModelPreferences(PreferencesStore& store) : store_(store) {}

    ModelSelection selection() const;
    void setSelection(const ModelSelection& selection);
    std::map<std::string, std::string> displayNames() const;
    void setDisplayNames(const std::map<std::string, std::string>& names);
    std::optional<AIConsentRecord> consent(AIProvider provider) const;
    void setConsent(AIProvider provider, const AIConsentRecord& record);

private:
    PreferencesStore& store_;
};

}  // namespace glyptane
