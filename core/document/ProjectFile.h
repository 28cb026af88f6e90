#pragma once
// The project file (".glypt", "application/x-glyptane-project"): one document as UTF-8 JSON text.
//
// Written with the keys of every object sorted and pretty-printed (one member per line, two spaces per
// level, " : " between key and value; arrays of plain numbers and a mesh's face list stay on one line),
// forward slashes unescaped, dates as ISO 8601 UTC with whole seconds, and non-finite floats as
// the strings "inf", "-inf", "nan". Top level: appVersion, cameraState (base64, omitted without a camera
// record), createdAt, formatVersion (1), modifiedAt, scene, selection.
//
// Reading accepts any JSON whitespace, dates as ISO text (fractional seconds too) or seconds since 2001,
// and repairs instead of refusing: a mesh that fails validation has its non-finite positions set to
// (0, 0, 0) and loses every face with fewer than 3 indices, an out-of-range index or a repeated index;
// a transform with a non-finite component becomes the identity; modifier settings and materials are
// sanitised; a parent that is the object itself or names no object of the file is removed. Beyond
// that, a parent chain that loops is cut (the first object of the loop in scene order goes to the top
// level), an object id used twice gets a fresh id for its later uses, and a camera record that is not
// base64 is dropped, so the rest of such a file still opens.
// Failures (ProjectFormatError): not a JSON object with an integer formatVersion, or a record that does
// not decode -> notAProject; formatVersion 2 or more -> newerVersion; 0 or less -> unsupportedVersion.
// A file whose meshes would not fit in memory (geometry/MeshBudget.h: a mesh, or what an object's
// modifiers make of it, beyond the mesh budget, or all of them together beyond the scene's) fails with
// the MessageError "project.tooLarge", its arrays read no further than the budget.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/DateTime.h"
#include "core/document/Scene.h"
#include "core/document/Selection.h"
#include "core/interface/Expected.h"

namespace glyptane {

inline constexpr int64_t kProjectFormatVersion = 1;

struct ProjectContents {
    Scene scene;
    Selection selection;  // as stored: sanitise it against the scene before use
    Date createdAt;
    Date modifiedAt;
    std::optional<std::vector<uint8_t>> cameraState;
    std::string appVersion;
};

// The file's text; appVersion is this core's version.
std::string writeProject(const Scene& scene, const Selection& selection, Date createdAt, Date modifiedAt,
                         const std::optional<std::vector<uint8_t>>& cameraState);

// Reads and repairs a project file.
Expected<ProjectContents> readProject(std::string_view text);

// The description of each project format error, worded as the front end shows it.
std::string projectFormatErrorDescription(const ProjectFormatError& error);

}  // namespace glyptane
