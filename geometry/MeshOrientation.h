#pragma once
// Face orientation: flipping faces and recalculating outward normals.
//
// flipNormals takes a mesh and optionally a set of face indices (out-of-range ones are ignored) and
// returns the mesh with those faces (all faces when no set is given) reversed. recalculateNormals takes a
// mesh and returns it with every connected patch of faces wound consistently and, when the patch
// encloses a negative volume, turned outward. Neither refuses anything; positions never change.
#include <set>

#include "geometry/Mesh.h"

namespace glyptane {

// Reverses every face: [c0, c1, ..., c(n-1)] becomes [c(n-1), ..., c1, c0]; faces with fewer than 2
// corners stay as they are.
Mesh flipNormals(const Mesh& mesh);
// Reverses the given faces only; an empty set changes nothing.
Mesh flipNormals(const Mesh& mesh, const std::set<int32_t>& faces);

// Visits the faces in order; each unvisited face starts a component, spread breadth-first across edges
// used by exactly two faces. A neighbour that runs the shared edge in the same direction as the current
// face is reversed. When the component's signed volume (fan triangles, double precision) is negative,
// every face of the component is reversed. Edges with one face, or more than two, are not crossed.
Mesh recalculateNormals(const Mesh& mesh);

}  // namespace glyptane
