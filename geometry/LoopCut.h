#pragma once
// Loop cut: a ring of quads sliced by parallel loops.
//
// loopCut takes a mesh, an edge and a number of cuts (values above 64 count as 64). From the edge's
// first face it walks across quads, always leaving through the edge opposite the one it entered by,
// until it comes back to the edge (a closed ring), meets a face that is not a quad or an edge without
// exactly two faces, or a face it has seen; an open ring is walked from the edge's second face too. The
// ring's entry and exit edges (the rungs) get `cuts` evenly spaced points each, every ring quad is split
// into cuts + 1 quads (the first keeps its index, the others are appended), and faces outside the ring
// beside a rung (at the ends of an open ring) get the rung's points inserted and are rotated for a good
// fan. A ring that runs into itself (its last quad leads into a ring quad through that quad's side) ends
// there, and the outer piece of that quad takes the rung's points the same way, so a closed mesh stays
// closed. Leaves the new loop edges selected.
//
// Refuses cuts below 1 ("Add at least one cut.") and an edge that is not in the mesh or has no quad ring
// to walk ("Loop cuts need a ring of four-sided faces. Try another edge."), and a cut whose result would
// pass the mesh budget (MeshBudget.h, kTooDetailedMessage), counted once the ring is known.
#include "geometry/ElementEdit.h"

namespace glyptane {

Refusable<ElementEdit> loopCut(const Mesh& mesh, EdgeKey edge, int64_t cuts);

}  // namespace glyptane
