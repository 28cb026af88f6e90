#pragma once
// One brush centre: gathers the vertices within the object-space radius r of the centre and moves them by
// the brush kind's rule, all from the positions before this centre.
//
// Weight of a vertex at distance d < r: w = (1 - (d / r)^2)^2. Area normal N = normalise(sum w n) of the
// vertex normals, or (0, 0, 1) when that sum is 1e-6 long or less; centroid C = sum w p / sum w.
//   draw:    p + N (w s r 0.1)          inflate: p + n (w s r 0.1), n the vertex's own normal
//   smooth:  p + (q - p) (w |s|), q the mean of the neighbours (a vertex without neighbours stays)
//   flatten: p - N (w |s| ((p - C) . N))
#include <cstdint>
#include <vector>

#include "engine/brush/BrushSettings.h"
#include "engine/bvh/SculptBvh.h"
#include "engine/mesh/SculptMesh.h"

namespace glyptane::engine {

// Lists reused from centre to centre so that a dab allocates nothing once warmed up. The hierarchy hands
// out every vertex once (each belongs to one leaf), so no visit marks are needed.
struct BrushScratch {
    std::vector<uint32_t> candidates;
    std::vector<float> weights;
    std::vector<Vec3> newPositions;
    std::vector<uint32_t> sortScratch;
    // after a centre: the vertices it actually moved, ascending, and their positions before it
    std::vector<uint32_t> moved;
    std::vector<Vec3> movedFrom;
};

// Applies one centre; queryRadius (>= r) widens the hierarchy search for boxes that are out of date.
// Lists the moved vertices in scratch.moved and scratch.movedFrom and returns the largest movement of a
// vertex.
float applyBrushCentre(SculptMesh& mesh, const SculptBvh& bvh, BrushKind kind, Vec3 centre, float r, float s,
                       float queryRadius, BrushScratch& scratch);

}  // namespace glyptane::engine
