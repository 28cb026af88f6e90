#pragma once
// The "voice" sub-calls of the model providers and the cloud plan exchange:
// "providers", "modelInfo", "prettyModel", "validateBaseURL", "consentCovers" (the catalogue, display
// names, the address check and consent), and "prompt", "cloudBegin", "cloudNext", "cloudReceive",
// "cloudFree", "modelsRequest", "parseModels", "statusError" (the exchange, driven by a host that performs
// the HTTP requests itself). Open exchanges live in a table keyed by a handle; a handle that names no
// open exchange fails with "engine.badHandle".
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/interface/CallTable.h"

namespace glyptane {

// The result of the sub-call op, or nothing when op is not one of these.
std::optional<CallResult> cloudVoiceCall(std::string_view op, const Args& args, std::span<const uint8_t> bytes);

// How many exchanges are open (for tests).
size_t openCloudExchanges();

}  // namespace glyptane
