/*
 * Answers with JSON text joined by hand; kCoreVersion goes in unescaped, so it must not contain
 * quotes or backslashes.
 */
#include "core/interface/InfoCall.h"

namespace glyptane {

CallResult infoCall(EngineDocument*, const Args&, std::span<const uint8_t>) {
    return Reply::text(std::string("{\"bridgeVersion\":") + std::to_string(kBridgeVersion) + ",\"coreVersion\":\"" +
                       kCoreVersion + "\"}");
}

}  // namespace glyptane
