#pragma once
// Bevel: edges or corners cut away and the cut filled with strips (rounded with more segments) and
// corner caps.
//
// bevelMesh takes a mesh, the edges to bevel (only edges with exactly two faces are beveled; their ends
// are the bevel vertices) or, for a vertex bevel, the corner vertices, a width in mm and a segment count
// (1 and up). Every face corner at a bevel vertex is replaced by points at the width from the beveled
// edges (slid along unbeveled edges, or on the corner's bisector between two beveled ones, held short of
// short edges); every fan of faces around a bevel vertex gets a cap (a vertex where two fans touch, one
// each); every beveled edge a strip of
// `segments` quads whose intermediate rows follow a quadratic curve with the old corner as its control
// point. The input faces keep their indices; caps, then strips, are appended; the bevel vertices are
// removed (the other vertices keep their order). Nothing to bevel returns the mesh unchanged.
//
// bevelElements is the bevel command: by mode (vertex: the affected vertices as corners, always one
// segment; edge: the edges of the selection; face: every edge of the faces of the selection), with
// segments clamped to 1 .. 16. It refuses a width that is not a finite number above 0 ("Bevel width must
// be bigger than zero."), an empty element set, and a bevel that changes nothing ("Nothing to bevel
// there. Bevel works on edges shared by two faces."), and a bevel whose result would pass the mesh budget
// (MeshBudget.h, kTooDetailedMessage), bounded from the selection before anything is built. It leaves the
// selection empty.
#include <set>

#include "geometry/ElementEdit.h"

namespace glyptane {

Mesh bevelMesh(const Mesh& mesh, const std::set<EdgeKey>& edges, const std::set<VertexIndex>& corners, double width,
               int segments);

Refusable<ElementEdit> bevelElements(const Mesh& mesh, const MeshSelection& selection, ElementMode mode, float width,
                                     int64_t segments);

}  // namespace glyptane
