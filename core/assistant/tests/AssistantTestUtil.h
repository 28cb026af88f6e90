#pragma once
// Helpers of the assistant's tests: a core to build plans in, the voice calls with their nested
// arguments, and the objects a build left behind, read back by name with their world boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assistant/PlanCompiler.h"
#include "core/engine/EngineDocument.h"
#include "core/interface/CoreCall.h"
#include "core/interface/JSONReader.h"
#include "core/interface/JSONValue.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace glyptane::testing {

struct AssistantCore {
    Core core;

    AssistantCore() { core.call("new", ""); }
    Document& document() { return core.engineDocument()->document; }
    const Scene& scene() { return document().scene(); }

    // A "voice" or "voiceDoc" call with the sub-call and its arguments as JSON text.
    std::string voice(std::string_view name, std::string_view op, std::string_view voiceArgs) {
        std::string args = "{\"voice\":";
        json::appendString(args, op);
        args += ",\"voiceArgs\":";
        json::appendString(args, voiceArgs);
        return core.call(name, args + "}").json;
    }
    std::string quickPlan(std::string_view request, const std::vector<std::string>& sceneNames = {}) {
        std::string args = "{\"request\":";
        json::appendString(args, request);
        args += ",\"sceneNames\":" + JSONValue::strings(sceneNames).write() + "}";
        return voice("voice", "quickPlan", args);
    }
    std::vector<std::string> sceneNames() {
        std::vector<std::string> names;
        for (const SceneObject& o : scene().objects) names.push_back(o.name);
        return names;
    }

    // Builds a plan the way the Say-it sheet does: planBegin, every planStep, planFinish. The error
    // envelope of the first refusal, or "" when every call succeeded.
    std::string build(std::string_view planText) {
        std::string begin = voice("voiceDoc", "planBegin", std::string("{\"plan\":") + std::string(planText) + "}");
        rapidjson::Document d;
        if (!json::parse(begin, d) || !d.IsObject() || !d.HasMember("steps")) return begin;
        std::string failure;
        for (int i = 0; i < d["steps"].GetInt(); ++i) {
            std::string step = voice("voiceDoc", "planStep", "{\"index\":" + std::to_string(i) + "}");
            if (step.find("\"ok\":true") == std::string::npos) {
                failure = step;
                break;
            }
        }
        std::string finish = voice("voiceDoc", "planFinish", "{}");
        EXPECT_NE(finish.find("\"ok\":true"), std::string::npos) << finish;
        return failure;
    }

    // Plans the request offline and builds the plan; the error, or "" on success.
    std::string say(std::string_view request) {
        std::string planned = quickPlan(request, sceneNames());
        rapidjson::Document d;
        if (!json::parse(planned, d) || !d.IsObject() || !d.HasMember("plan")) return planned;
        return build(planJSONText(d["plan"]));
    }

    static std::string planJSONText(const rapidjson::Value& v) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        v.Accept(writer);
        return buffer.GetString();
    }

    const SceneObject* object(std::string_view name) {
        for (const SceneObject& o : scene().objects)
            if (o.name == name) return &o;
        return nullptr;
    }
    BoundingBox box(std::string_view name) {
        const SceneObject* o = object(name);
        return o ? worldBox(scene(), o->id) : BoundingBox{};
    }
};

}  // namespace glyptane::testing
