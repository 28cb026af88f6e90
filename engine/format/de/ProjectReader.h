#pragma once
// Reading the render project: the core's project file (formatVersion 1) as JSON text.
//
// Fails with the user's message:
// - "This file isn't a Glyptane project, or it is damaged." when the text is not JSON, the top level is
//   not an object with a whole-number "formatVersion", or a version-1 document lacks a required key or
//   has a value of the wrong type (including a mesh whose positions mix the flat and the triple form or
//   whose number count is not a multiple of 3);
// - "This project was made with a newer version of Glyptane (format N). Update the app to open it." for
//   a version above 1, "This project uses an old format (N) that can't be opened." below 1.
// Repairs instead of refusing: non-finite positions become (0, 0, 0); faces with fewer than 3 indices,
// an index out of range or a repeated index are dropped; a transform with a non-finite component becomes
// the identity; colour and metallic are clamped to 0..1 (non-finite: 0) and roughness too (non-finite:
// 0.6); modifier settings are clamped into their ranges; a parent that is the object itself or names no
// object of the file is removed. Float fields accept the strings "nan", "inf", "-inf".
#include <string_view>

#include "engine/format/Result.h"
#include "engine/format/de/ProjectRecord.h"

namespace glyptane::engine {

extern const char* const kNotAProjectMessage;

Result<RenderProject> readRenderProject(std::string_view text);

// The material repair of a project: colour and metallic clamped to 0..1 (non-finite: 0), roughness too
// (non-finite: 0.6). Materials that reach the engine one object at a time go through it as well.
void repairMaterial(ProjectMaterial& material);

}  // namespace glyptane::engine
