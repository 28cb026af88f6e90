#pragma once
// The element edits of edit mode that change a mesh in place: moving and transforming the affected
// vertices of a selection, and deleting vertices, edges or faces. Also the result type shared by every
// element operation (ElementEdit) and the face filter of the operations that build geometry.
//
// Each takes a mesh and a MeshSelection (indices out of range are ignored) and returns the new mesh, or
// a Refusal: Refusal::emptySelection() when the elements the operation works on are empty, or a
// message for a bad parameter. No operation here keeps a reference to its input.
#include <optional>
#include <set>
#include <vector>

#include "geometry/Mesh.h"
#include "geometry/MeshSelection.h"
#include "geometry/Refusal.h"

namespace glyptane {

// A changed mesh and the element selection the operation leaves behind (nullopt: unchanged).
struct ElementEdit {
    Mesh mesh;
    std::optional<MeshSelection> selection;
};

// The faces of a set that the building operations work on: in range, at least 3 corners, every corner
// in range; ascending.
std::vector<uint32_t> usableFaces(const Mesh& mesh, const std::set<int32_t>& faces);

// The refusal of an operation on a mesh whose faces name vertices that do not exist (meshes in a
// document are validated, so only a damaged caller meets it).
inline constexpr const char* kBrokenMesh = "That mesh has broken faces and can't be used.";

// Whether every corner of every face names an existing vertex.
bool cornersInRange(const Mesh& mesh);

// Every affected vertex moves by `by`. Refuses a non-finite `by` ("That distance isn't a valid number.")
// and a selection without affected vertices.
Refusable<Mesh> moveElements(const Mesh& mesh, const MeshSelection& selection, Vec3 by);

// Every affected vertex p becomes M (p, 1), divided by w unless w is 0 or 1; a vertex whose result is
// not finite keeps its position. Refuses a selection without affected vertices.
Refusable<Mesh> transformElements(const Mesh& mesh, const MeshSelection& selection, const Mat4& matrix);

// Deletes by mode: vertex mode removes the affected vertices and every face using one of them; edge mode
// removes every face containing an edge of the selection; face mode removes the faces of the selection.
// Vertices that lose their last face go too (loose vertices that had no face before stay); the others
// keep their order and faces are renumbered. Refuses when the mode's element set is empty.
Refusable<Mesh> deleteElements(const Mesh& mesh, const MeshSelection& selection, ElementMode mode);

}  // namespace glyptane
