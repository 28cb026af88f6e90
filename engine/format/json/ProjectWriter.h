#pragma once
// The engine's JSON text of meshes and of the project it read, by the engine's number rules (JsonWriter.h).
//
// Mesh: {"faces":[[i,j,k,..],..],"positions":[x0,y0,z0,..],"smoothShading":b}.
// Project: the project file's keys in sorted order (appVersion, cameraState when there is one, createdAt,
// formatVersion, modifiedAt, scene, selection), every object with its keys sorted, "parent",
// "primitiveKind" and the selection's "active" left out when absent; dates as they were read.
#include <functional>
#include <string>

#include "engine/format/de/ProjectRecord.h"

namespace glyptane::engine {

void appendMeshJson(std::string& out, const Mesh& mesh);

// meshOf(i) gives the mesh to write for object i of the project.
std::string writeProjectJson(const RenderProject& project, const std::function<const Mesh&(size_t)>& meshOf);

}  // namespace glyptane::engine
