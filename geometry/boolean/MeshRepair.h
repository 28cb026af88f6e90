#pragma once
// Whole-mesh repairs the boolean runs on its inputs and on the output of its BSP method. All take a Mesh
// with Float32 positions and return a new one; none fails. Faces with indices out of range are dropped
// by faceClean; the other steps leave them alone.
//
// weldByDistance     vertices within `distance` of each other joined transitively (merge by distance
//                    over every vertex), then weldAndClean (MeshMerge.h).
// faceClean          repeated corners removed, broken and degenerate faces dropped (degenerate: Newell
//                    length below 1e-10 or at most 1e-6 times the longest squared edge); when a
//                    degenerate face went, the cracks it leaves are closed by repairTJunctions.
// repairTJunctions   vertices lying on a boundary edge (within 1e-3 mm, t in (1e-4, 0.9999)) are
//                    inserted into the faces along that edge; at most 3 passes; optionally triangulated.
// hasPairedEdges     at least one face and every directed edge once with its reverse once: closed and
//                    consistently oriented.
// isSoundSolid       what a boolean may hand back: finite positions, paired edges, positive volume and
//                    no face that faceClean would drop (repeated corners, degenerate).
// isDegenerateFace   faceClean's test: Newell length below 1e-10, or at most 1e-6 times the longest
//                    squared edge.
#include <vector>

#include "geometry/Mesh.h"

namespace glyptane::meshrepair {

Mesh weldByDistance(const Mesh& mesh, double distance);
Mesh faceClean(const Mesh& mesh);
Mesh repairTJunctions(const Mesh& mesh, bool triangulate);
// MeshTopology's isClosed (at least one edge, every edge used exactly twice), without building it.
bool isClosed(const Mesh& mesh);
bool hasPairedEdges(const Mesh& mesh);
bool isSoundSolid(const Mesh& mesh);
bool isDegenerateFace(Face face, const std::vector<Vec3>& positions);

}  // namespace glyptane::meshrepair
