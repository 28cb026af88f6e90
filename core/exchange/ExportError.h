#pragma once
// ExportError: the two ways an export fails, as the error values the call answers with.
//   nothingToExport: no object yields a mesh with faces ("export.nothingToExport", no args)
//   writeFailed: a writer could not build its file ("export.writeFailed", the reason as the one arg)
#include <string>

#include "core/interface/Failure.h"

namespace glyptane {

struct ExportError {
    static MessageError nothingToExport() { return {"export.nothingToExport", {}}; }
    static MessageError writeFailed(std::string text) { return {"export.writeFailed", {std::move(text)}}; }
};

}  // namespace glyptane
