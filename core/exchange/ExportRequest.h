#pragma once
// ExportRequest: what exportFiles (and the print check) is asked to export, decoded from the JSON text
// of the call's "command" argument:
//   {"format":"stl"|"obj"|"3mf"|"usdz"|"glb", "objects":[ids] or null, "applyModifiers":true,
//    "merge":false, "fileName":"Model", "fallbackFileName":"Model"}
// Only "format" is required; an absent or null key takes its default, unknown keys are ignored. Text that
// is not JSON, a value of the wrong type or an unknown format is refused with "engine.badJSON". Ids that
// do not parse as UUIDs stay in the request and simply name no object.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/ObjectID.h"
#include "core/interface/Expected.h"

namespace glyptane {

// The export dialog's formats (stl, obj, 3mf, usdz) plus glb, which only the call itself knows.
enum class ExportFormat { stl, obj, threeMF, usdz, glb };

// "stl", "obj", "3mf", "usdz", "glb": the request's raw value and the file extension.
std::string_view extension(ExportFormat format);

// Z keeps the modelling axes (stl, obj, 3mf); Y turns z up into y up (usdz, glb).
enum class UpAxis { z, y };
UpAxis upAxis(ExportFormat format);

struct ExportRequest {
    ExportFormat format = ExportFormat::stl;
    std::optional<std::vector<ObjectID>> objects;  // none: every visible object
    bool applyModifiers = true;
    bool merge = false;
    std::string fileName = "Model";
    std::string fallbackFileName = "Model";
};

Expected<ExportRequest> decodeExportRequest(std::string_view jsonText);

// The base name of the produced files, without extension: fileName trimmed of white space; the ten
// characters / \ : ? % * | " < > and every control or line-break character (U+000A..U+000D, U+0085,
// U+2028, U+2029) made "-"; trimmed again, leading "." dropped, cut to 120 characters. When that leaves
// nothing, the fallback name cleaned the same way, and "Model" when even that is empty.
std::string baseFileName(std::string_view fileName, std::string_view fallbackFileName);

}  // namespace glyptane
