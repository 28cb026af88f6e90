#pragma once
// exportFiles: command = ExportRequest JSON text -> {"names":[...],"ok":true,"sizes":[...]} with the
// files' bytes concatenated in that order as the result bytes. The document is only read: no revision,
// no undo entry.
#include "core/interface/CallTable.h"

namespace glyptane {

CallResult exportFilesCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);

}  // namespace glyptane
