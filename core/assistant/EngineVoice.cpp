/*
 * Dispatches the assistant's voice operations and replies with JSON fields. voiceCall() serves
 * those that need no document, such as planning from keywords and decoding plan text, while
 * voiceDocCall() works on an open one. A build runs as planBegin, then planStep for the steps,
 * then planFinish; the state between them is engine.planBuild, whose isOpen says whether the
 * build's undo group is still open in the document. Plans arriving as arguments go through
 * planArgument(), which decodes and sanitizes them before they are used.
 */
#include "core/assistant/EngineVoice.h"

#include <cmath>

#include "core/assistant/BuildPlanJSON.h"
#include "core/assistant/CloudCalls.h"
#include "core/assistant/KeywordPlanner.h"
#include "core/assistant/PlanBuild.h"
#include "core/assistant/PlanSanitizer.h"
#include "core/assistant/StepDisplay.h"
#include "core/engine/EngineDocument.h"
#include "core/interface/JSONReader.h"

namespace glyptane {

namespace {

using Value = rapidjson::Value;

EngineError unknownOperation(const std::string& name) { return EngineError{"engine.unknownCall", {name}}; }

// The voiceArgs object ("{}" when absent); text that is not a JSON object is refused.
Expected<rapidjson::Document> voiceArguments(const Args& args) {
    rapidjson::Document document;
    std::string why;
    const std::string text = args.voiceArgs.value_or("{}");
    // Absent and empty arguments both read as an empty object, so members are then simply missing.
    if (!json::parse(text.empty() ? "{}" : text, document, &why)) return JSONDecodeError{"voiceArgs is not JSON: " + why};
    return document;
}

std::string stringMember(const Value& object, const char* key) {
    // RapidJSON's FindMember may only be called on an object, so the type is tested first. A
    // missing member and one of another type both give an empty string.
    if (!object.IsObject()) return {};
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsString()) return {};
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

std::vector<std::string> stringsMember(const Value& object, const char* key) {
    std::vector<std::string> out;
    if (!object.IsObject()) return out;
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsArray()) return out;
    // Entries that are not strings are skipped, not refused.
    for (const Value& v : it->value.GetArray())
        if (v.IsString()) out.emplace_back(v.GetString(), v.GetStringLength());
    return out;
}

// The plan carried by voiceArgs: {"plan": plan or plan text, ...}, or the plan object itself. The lenient
// reader looks under "plan" on its own; a plan given as a string is read from that string.
Expected<SanitizedPlan> planArgument(const Args& args) {
    const std::string text = args.voiceArgs.value_or("");
    std::string_view planText = text;
    rapidjson::Document document;
    std::string inner;
    // Text that does not parse is not an error yet; it goes to decodeBuildPlan() as it stands,
    // which decides.
    if (json::parse(text, document) && document.IsObject()) {
        auto it = document.FindMember("plan");
        if (it != document.MemberEnd() && it->value.IsString()) {
            // inner is declared outside this block because planText goes on viewing it afterwards.
            inner.assign(it->value.GetString(), it->value.GetStringLength());
            planText = inner;
        }
    }
    auto plan = decodeBuildPlan(planText);
    if (!plan) return std::move(plan).failure();
    return sanitizePlan(std::move(plan).value());
}

Reply planResult(const BuildPlan& plan, std::string_view engineName, const std::vector<PlanMessage>& warnings) {
    JSONValue fields = JSONValue::object();
    fields.set("engine", engineName);
    fields.set("plan", planJSON(plan));
    fields.set("steps", stepDisplaysJSON(plan));
    fields.set("warnings", messagesJSON(warnings));
    return Reply::ok(std::move(fields));
}

Reply createdReply(const std::vector<ObjectID>& ids) {
    JSONValue list = JSONValue::array();
    for (const ObjectID& id : ids) list.push(id.text());
    JSONValue fields = JSONValue::object();
    fields.set("created", std::move(list));
    return Reply::ok(std::move(fields));
}

CallResult quickPlan(const Args& args) {
    auto arguments = voiceArguments(args);
    if (!arguments) return std::move(arguments).failure();
    const std::string request = stringMember(*arguments, "request");
    auto planned = KeywordPlanner::plan(request, stringsMember(*arguments, "sceneNames"));
    if (!planned) return std::move(planned).failure();
    SanitizedPlan clean = sanitizePlan(std::move(planned->plan));
    if (clean.plan.steps.empty()) return MessageError{"plan.nothingRecognised", {}};
    std::vector<PlanMessage> warnings = std::move(planned->warnings);
    // Planner warnings first, then those from sanitizing, the order CloudPlannerChain's fallback
    // also uses.
    warnings.insert(warnings.end(), clean.warnings.begin(), clean.warnings.end());
    return planResult(clean.plan, "keyword", warnings);
}

CallResult parsePlanText(const Args& args) {
    auto arguments = voiceArguments(args);
    if (!arguments) return std::move(arguments).failure();
    const std::string text = stringMember(*arguments, "text");
    auto plan = decodeBuildPlan(planJSONInText(text));
    if (!plan) return std::move(plan).failure();
    SanitizedPlan clean = sanitizePlan(std::move(plan).value());
    // Tested after sanitizing, since the sanitized plan is what the reply carries.
    if (clean.plan.steps.empty()) return MessageError{"plan.nothingRecognised", {}};
    return planResult(clean.plan, "appleIntelligence", clean.warnings);
}

CallResult display(const Args& args) {
    auto plan = planArgument(args);
    if (!plan) return std::move(plan).failure();
    JSONValue fields = JSONValue::object();
    fields.set("steps", stepDisplaysJSON(plan->plan));
    return Reply::ok(std::move(fields));
}

// A trial run: the scene is const, the compiled result is dropped and success is a reply without
// fields.
CallResult compileAgainst(const Args& args, const Scene& scene) {
    auto plan = planArgument(args);
    if (!plan) return std::move(plan).failure();
    auto compiled = compilePlan(plan->plan, scene);
    if (!compiled) return std::move(compiled).failure();
    return Reply::ok();
}

// The step index of planStep: voiceArgs {"index": i} or the bare number; a whole number is required.
std::optional<int64_t> stepIndex(const Args& args) {
    rapidjson::Document document;
    if (!json::parse(args.voiceArgs.value_or(""), document)) return std::nullopt;
    const Value* v = &document;
    if (document.IsObject()) {
        auto it = document.FindMember("index");
        if (it == document.MemberEnd()) return std::nullopt;
        v = &it->value;
    }
    if (v->IsInt64()) return v->GetInt64();
    if (v->IsNumber()) {
        double d = v->GetDouble();
        // A number written as 2.0 is not an integer to RapidJSON but is accepted here as 2, while
        // 2.5 is refused. The bound keeps the cast well inside int64_t.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return int64_t(d);
    }
    return std::nullopt;
}

CallResult planBegin(EngineDocument& engine, const Args& args) {
    auto plan = planArgument(args);
    if (!plan) return std::move(plan).failure();
    // Compiled before anything is touched, so a plan that fails leaves the document and an earlier
    // open build as they were.
    auto compiled = compilePlan(plan->plan, engine.document.scene());
    if (!compiled) return std::move(compiled).failure();
    // a build left open by an earlier Build press is finished first, so its group cannot swallow this one
    if (engine.planBuild && engine.planBuild->isOpen) engine.document.endGroup();
    // A bare plan as argument may have no label, and the default then names the undo group.
    std::string label = "Voice";
    rapidjson::Document document;
    if (json::parse(args.voiceArgs.value_or(""), document) && document.IsObject()) {
        std::string given = stringMember(document, "label");
        if (!given.empty()) label = given;
    }
    engine.document.beginGroup(label);
    // The build takes over the plan, so the step count below is read from the build and not from
    // the moved-from local.
    engine.planBuild = PlanBuild{std::move(plan->plan), {}, {}, true};
    JSONValue fields = JSONValue::object();
    fields.set("steps", int64_t(engine.planBuild->plan.steps.size()));
    return Reply::ok(std::move(fields));
}

CallResult planStep(EngineDocument& engine, const Args& args) {
    if (!engine.planBuild || !engine.planBuild->isOpen) return EngineError{"engine.noBuild", {}};
    PlanBuild& build = *engine.planBuild;
    auto index = stepIndex(args);
    // With 3 steps the indexes 0, 1 and 2 pass. A refused index leaves the build open, so the
    // caller can try again.
    if (!index || *index < 0 || size_t(*index) >= build.plan.steps.size())
        return JSONDecodeError{"index must be a whole number from 0 to " + std::to_string(build.plan.steps.size()) + " less one"};
    DocumentPlanTarget target(engine.document);
    std::vector<ObjectID> created;
    // The resolver belongs to the build, so what it holds carries over from one planStep call to
    // the next.
    Status status = compileStep(build.plan.steps[size_t(*index)], size_t(*index), target, build.resolver, created);
    // Recorded ahead of the status test, so objects listed by a step that then failed can still be
    // reported by planFinish.
    build.created.insert(build.created.end(), created.begin(), created.end());
    if (!status) {
        // the steps so far stay, as one undo entry; nothing more joins the group
        engine.document.endGroup();
        build.isOpen = false;
        return std::move(status).failure();
    }
    return createdReply(created);
}

CallResult planFinish(EngineDocument& engine) {
    if (!engine.planBuild) return EngineError{"engine.noBuild", {}};
    // A failed step has already closed the group, and a second endGroup() must not follow it. The
    // build itself is kept until here, so planFinish still answers after a failure.
    if (engine.planBuild->isOpen) engine.document.endGroup();
    std::vector<ObjectID> created;
    for (const ObjectID& id : engine.planBuild->created)
        if (engine.document.scene().find(id)) created.push_back(id);  // a boolean's tool is gone again
    // From here until the next planBegin, planStep and planFinish are answered with
    // engine.noBuild.
    engine.planBuild.reset();
    return createdReply(created);
}

}  // namespace

CallResult voiceCall(EngineDocument*, const Args& args, std::span<const uint8_t> bytes) {
    const std::string op = args.voice.value_or("");
    if (op == "quickPlan") return quickPlan(args);
    if (op == "parsePlanText") return parsePlanText(args);
    if (op == "display") return display(args);
    if (op == "compileStandalone") return compileAgainst(args, Scene{});
    // Asked last, after the operations handled here; an empty result means the name is not one of
    // its own.
    if (auto cloud = cloudVoiceCall(op, args, bytes)) return std::move(*cloud);
    return unknownOperation(op);
}

// The operations here work on the document itself, so engine must not be null.
CallResult voiceDocCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    const std::string op = args.voice.value_or("");
    if (op == "compile") return compileAgainst(args, engine->document.scene());
    if (op == "planBegin") return planBegin(*engine, args);
    if (op == "planStep") return planStep(*engine, args);
    if (op == "planFinish") return planFinish(*engine);
    return unknownOperation(op);
}

}  // namespace glyptane
