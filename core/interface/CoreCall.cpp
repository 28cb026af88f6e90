/*
 * Runs one named call, from raw text to a JSON reply with optional bytes. Core::call decodes the
 * name and arguments, finds the table entry and runs its handler, creating the engine document on
 * demand. A failure becomes JSON through errorEnvelope, while a success passes on the handler's
 * own text. engine_ is what lasts from one call to the next.
 */
#include "core/interface/CoreCall.h"

#include "core/engine/EngineDocument.h"
#include "core/interface/Args.h"
#include "core/interface/CallTable.h"
#include "core/interface/Reply.h"
#include "core/interface/Utf8.h"

namespace glyptane {

Reply Reply::ok(JSONValue fields) {
    // With no fields to report, the reply is just {"ok":true}.
    if (fields.isNull()) fields = JSONValue::object();
    fields.set("ok", true);
    return Reply{fields.write(), {}};
}

// Writes the value as it is, without adding an "ok" field.
Reply Reply::payload(const JSONValue& value) { return Reply{value.write(), {}}; }

std::string errorEnvelope(const Failure& failure) {
    ErrorKeyArgs mapped = mapFailure(failure);
    JSONValue error = JSONValue::object();
    error.set("args", JSONValue::strings(mapped.args));
    error.set("key", mapped.key);
    JSONValue envelope = JSONValue::object();
    envelope.set("error", std::move(error));
    envelope.set("ok", false);
    return envelope.write();
}

Core::Core() = default;
Core::~Core() = default;

CallOutput Core::call(std::string_view rawName, std::string_view rawJson, std::span<const uint8_t> bytes) {
    // These outlive name and json, which may view into them.
    std::string nameStorage;
    std::string jsonStorage;
    std::string_view name = utf8::decode(rawName, nameStorage);
    std::string_view json = utf8::decode(rawJson, jsonStorage);
    Args args = Args::decode(json);

    const CallEntry* entry = findCall(name);
    CallResult result = [&]() -> CallResult {
        auto unknownCall = [&] { return EngineError{"engine.unknownCall", {std::string(name)}}; };
        // Handled before engine_ is touched, so such a call never creates a document.
        if (entry && !entry->needsDocument) {
            if (!entry->handler) return unknownCall();
            return entry->handler(nullptr, args, bytes);
        }
        if (!engine_) engine_ = std::make_unique<EngineDocument>();
        // Must precede the null handler check below, since the table lists "new" without a
        // handler.
        if (name == "new") {
            // Destroys the old document, so pointers obtained earlier from engineDocument()
            // dangle.
            engine_ = std::make_unique<EngineDocument>();
            return Reply::ok();
        }
        if (!entry || !entry->handler) return unknownCall();
        return entry->handler(engine_.get(), args, bytes);
    }();

    if (!result.ok()) return CallOutput{errorEnvelope(result.failure()), {}};
    Reply& reply = result.value();
    return CallOutput{std::move(reply.json), std::move(reply.bytes)};
}

void Core::recoverAfterInterruptedCall() {
    if (engine_) engine_->recoverAfterInterruptedCall();
}

Core& globalCore() {
    static Core core;
    return core;
}

}  // namespace glyptane
