#pragma once
// The JSON forms of Mesh and MeshSelection, used by the addMesh and setMesh commands, the project file
// and the meshes sculpt strokes hand back.
//
// Mesh, written: {"faces":[[0,1,2,3],...],"positions":[x0,y0,z0,x1,...],"smoothShading":false}
//   (keys in sorted order, faces as bare index arrays, "smoothShading" always present).
// Mesh, read: "positions" (required) flat, with a length that is a multiple of 3, or [x, y, z] triples;
//   "faces" (required) bare index arrays or {"indices":[...]}; "smoothShading" optional (false).
//   Decoding does not validate the mesh (see Mesh::validate); it only refuses text of the wrong shape.
// MeshSelection: {"edges":[{"a":i,"b":j},...],"faces":[...],"vertices":[...]}.
#include <rapidjson/document.h>

#include <string>
#include <string_view>

#include "core/interface/Expected.h"
#include "core/interface/JSONValue.h"
#include "geometry/Mesh.h"
#include "geometry/MeshSelection.h"

namespace glyptane {

Expected<Mesh> decodeMesh(const rapidjson::Value& value);
Expected<Mesh> decodeMeshText(std::string_view text);
void appendMeshJSON(std::string& out, const Mesh& mesh);
std::string meshJSON(const Mesh& mesh);

Expected<MeshSelection> decodeMeshSelection(const rapidjson::Value& value);
JSONValue meshSelectionJSON(const MeshSelection& selection);

}  // namespace glyptane
