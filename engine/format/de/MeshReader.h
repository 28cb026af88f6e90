#pragma once
// Meshes from the core's JSON: the mesh record of a project object and the evaluated-mesh record handed
// to setMeshJson. Both take "positions" (a flat list of numbers, or a list of [x, y, z] triples),
// "faces" (vertex-index lists, or {"indices": [...]}) and "smoothShading" (false when absent).
#include <rapidjson/document.h>

#include <string_view>

#include "engine/format/Result.h"
#include "geometry/Mesh.h"

namespace glyptane::engine {

// A project object's mesh, repaired: a position with a non-finite component becomes (0, 0, 0); a face with
// fewer than 3 indices, an index outside 0 .. vertex count - 1 or a repeated index is dropped.
// Fails (with a short description) on a malformed record: positions that mix the flat and the triple
// form, a flat count that is not a multiple of 3, values of the wrong type.
Result<Mesh> readProjectMesh(const rapidjson::Value& value);

// An evaluated mesh for setMeshJson: "invalid mesh" when the number count is not a multiple of 3, a face
// has fewer than 3 indices or an index is negative or not below the vertex count; a JSON error for text
// that does not parse or has the wrong shape. Non-finite positions (numbers beyond the float range)
// become (0, 0, 0), as in a project.
Result<Mesh> readEvaluatedMesh(std::string_view text);

}  // namespace glyptane::engine
