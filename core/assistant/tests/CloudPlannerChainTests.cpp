// The planner chain of a host with a transport: the cloud answer when there is one, the fallbacks and
// their notices, and consent asked for before anything is sent.
#include <gtest/gtest.h>

#include "core/assistant/CloudPlannerChain.h"

namespace glyptane {
namespace {

// A transport that answers every request with one response and counts what it was sent.
struct OneAnswer final : HTTPTransport {
    // Set by the test before each plan. Every send returns a copy of it, so it stays in force
    // until replaced.
    HTTPResponseData response;
    int sent = 0;
    std::variant<HTTPResponseData, HTTPTransportError> send(const HTTPRequestSpec&) override {
        ++sent;
        return response;
    }
};

// Members are initialised in the order they are declared, so store has to come before prefs, and
// prefs, keys and transport before chain, which is constructed from them.
struct ChainSetup {
    InMemoryPreferencesStore store;
    AIModelPreferences prefs{store};
    InMemoryKeyStore keys;
    OneAnswer transport;
    CloudPlannerChain chain{prefs, keys, transport, nullptr};

    // Selection, key and consent together let a request through to the transport. Each test then
    // takes away or changes one of them.
    ChainSetup() {
        prefs.setSelection({AIProvider::openAI, "gpt-5", std::nullopt});
        keys.setKey(AIProvider::openAI, "sk-x");
        prefs.setConsent(AIProvider::openAI, {1, "api.openai.com", "2026-12-15T00:00:00Z"});
    }
    ChainPlanResult plan() {
        // Uses EXPECT because an ASSERT returns without a value and cannot stand in a function
        // that returns one. An empty result lets the test go on after a failure.
        auto r = chain.plan("", "a red mug", {});
        EXPECT_TRUE(std::holds_alternative<ChainPlanResult>(r));
        return std::holds_alternative<ChainPlanResult>(r) ? std::get<ChainPlanResult>(r) : ChainPlanResult{};
    }
};

TEST(CloudPlannerChain, CloudAnswerOrFallbackWithNotice) {
    ChainSetup s;
    // The plan is a JSON string inside the JSON of the chat reply, so it is decoded twice.
    s.transport.response = {200, R"({"choices":[{"message":{"content":"{\"steps\":[{\"action\":\"addPrimitive\",\"shape\":\"cube\"}]}"}}]})"};
    ChainPlanResult cloud = s.plan();
    EXPECT_EQ(cloud.engine, "cloud");
    EXPECT_EQ(cloud.engineLabel, "gpt-5");
    EXPECT_FALSE(cloud.fallbackNotice);
    EXPECT_EQ(cloud.plan.plan.steps.size(), 1u);

    // A refusal by the service is still a response and not a transport error. The notice names the
    // planner that stepped in and then the reason.
    s.transport.response = {429, R"({"error":{"message":"slow down"}})"};
    ChainPlanResult fallen = s.plan();
    EXPECT_EQ(fallen.engine, "keyword");
    ASSERT_TRUE(fallen.fallbackNotice);
    EXPECT_EQ(*fallen.fallbackNotice, (PlanMessage{"cloud.fallback", {"keyword", "cloud.rateLimited"}}));

    // without a key nothing is sent
    s.keys.removeKey(AIProvider::openAI);
    // Taken after the two earlier plans, so the comparison below shows that this one added no
    // request.
    const int sent = s.transport.sent;
    ChainPlanResult noKey = s.plan();
    EXPECT_EQ(noKey.engine, "keyword");
    EXPECT_EQ(noKey.fallbackNotice->key, "cloud.fallback.missingKey");
    EXPECT_EQ(s.transport.sent, sent);
}

// Consent counts for one recipient only. The chain returns the question in place of a plan, and
// does not fall back silently.
TEST(CloudPlannerChain, ConsentForAnotherRecipientIsAskedForFirst) {
    ChainSetup s;
    s.prefs.setConsent(AIProvider::openAI, {1, "api.anthropic.com", ""});
    auto r = s.chain.plan("", "a cube", {});
    ASSERT_TRUE(std::holds_alternative<AIConsentRequiredError>(r));
    EXPECT_EQ(std::get<AIConsentRequiredError>(r).recipient, "api.openai.com");
    EXPECT_EQ(s.transport.sent, 0);
}

TEST(CloudPlannerChain, NoTransportFallsBack) {
    InMemoryPreferencesStore store;
    AIModelPreferences prefs(store);
    InMemoryKeyStore keys;
    NoHTTPTransport none;
    // Selection, consent and key are all in order, which leaves the transport as the only cause of
    // the fallback.
    prefs.setSelection({AIProvider::anthropic, std::nullopt, std::nullopt});
    prefs.setConsent(AIProvider::anthropic, {1, "api.anthropic.com", ""});
    keys.setKey(AIProvider::anthropic, "k");
    CloudPlannerChain chain(prefs, keys, none, nullptr);
    auto r = chain.plan("", "a snowman", {});
    ASSERT_TRUE(std::holds_alternative<ChainPlanResult>(r));
    EXPECT_EQ(std::get<ChainPlanResult>(r).engine, "keyword");
    // An empty optional never equals a message, so this also checks that there is a notice.
    EXPECT_EQ(std::get<ChainPlanResult>(r).fallbackNotice, (PlanMessage{"cloud.fallback", {"keyword", "cloud.network"}}));
}

}  // namespace
}  // namespace glyptane
