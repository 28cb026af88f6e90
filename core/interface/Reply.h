#pragma once
// Reply: what a call hands back to the dispatcher on success: the result JSON text and the result bytes.
// Failures travel as Failure values (Expected<Reply>) and become the error envelope in one place.
#include <cstdint>
#include <string>
#include <vector>

#include "core/interface/Expected.h"
#include "core/interface/JSONValue.h"

namespace glyptane {

struct Reply {
    std::string json;
    std::vector<uint8_t> bytes;

    // {"ok":true} plus the given object's members.
    static Reply ok(JSONValue fields = JSONValue::object());
    // A result written without an "ok" field (state, lists, ...).
    static Reply payload(const JSONValue& value);
    // A result assembled as text by the call itself.
    static Reply text(std::string json) { return Reply{std::move(json), {}}; }
};

using CallResult = Expected<Reply>;

// {"error":{"args":[...],"key":"..."},"ok":false}
std::string errorEnvelope(const Failure& failure);

}  // namespace glyptane
