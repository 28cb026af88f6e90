#pragma once
// Inset: faces shrunk inside their own border, the border filled with a ring of quads.
//
// insetRegion takes a mesh, faces (ascending, usable: see usableFaces) and a thickness in mm, and insets
// the set as one region: every vertex on the region's border gets a new vertex moved inwards along the
// bisector of its two border edges (in the plane of the region's normal there), by thickness / s where
// s is the cosine of the half-angle (at least 0.25), but never further than 0.95 of its distance to the
// centroid of a face of the set that uses it. The faces keep their indices with the new vertices in
// place of their border vertices; one quad per border edge is appended. Interior vertices stay.
//
// insetFaces is the inset command: it refuses a thickness that is not a finite number above 0 ("Inset
// thickness must be bigger than zero.") and an empty face set; individual insets every face on its own.
// The same faces (now the inner ones) are left selected.
#include <set>
#include <span>

#include "geometry/ElementEdit.h"

namespace glyptane {

Mesh insetRegion(const Mesh& mesh, std::span<const uint32_t> faces, double thickness);

Refusable<ElementEdit> insetFaces(const Mesh& mesh, const std::set<int32_t>& faces, float thickness, bool individual);

}  // namespace glyptane
