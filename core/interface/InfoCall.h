#pragma once
#include "core/interface/CallTable.h"

namespace glyptane {

// The version of this call interface and of the core; the project writer stores kCoreVersion as appVersion.
inline constexpr int kBridgeVersion = 4;
inline constexpr const char* kCoreVersion = "0.1.0";

// info: {"bridgeVersion":4,"coreVersion":"0.1.0"}, without touching the document.
CallResult infoCall(EngineDocument*, const Args&, std::span<const uint8_t>);

}  // namespace glyptane
