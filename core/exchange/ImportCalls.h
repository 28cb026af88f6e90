#pragma once
// importVerdict and importFile: the file's bytes in, with fileName, defaultName, physicalMemory,
// availableMemory (and for importFile simplifyTo, asNewDocument, label).
//
// importVerdict -> {"fileName","maxTriangles","simplifyCeiling","simplifyTarget","triangles","verdict"}
// importFile    -> {"created":[ids],"notes":[[key, args...], ...],"ok":true}
// Either answers an "import.*" error instead; importFile then leaves the document unchanged.
#include "core/interface/CallTable.h"

namespace glyptane {

CallResult importVerdictCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
CallResult importFileCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);

}  // namespace glyptane
