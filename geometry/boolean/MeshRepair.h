#pragma once
// Whole-mesh repairs the boolean runs on its inputs and on the output of its BSP method. All take a Mesh
// with Float32 positions and return a new one; none fails. Faces with indices out of range are dropped
// by faceClean; the other steps leave them alone.
//
// clusterByDistance  every vertex mapped to the lowest-numbered vertex of its cluster, vertices within
//                    `distance` of each other joined transitively (grid of cell max(distance, 1e-5)).
// weldAndClean       faces remapped, collapsed and repeated-index faces dropped, exact duplicate faces
//                    dropped, pairs of coincident opposite faces both dropped, unused vertices removed.
// weldByDistance     clusterByDistance followed by weldAndClean.
// faceClean          repeated corners removed, broken and degenerate faces dropped (degenerate: Newell
//                    length below 1e-10 or at most 1e-6 times the longest squared edge); when a
//                    degenerate face went, the cracks it leaves are closed by repairTJunctions.
// repairTJunctions   vertices lying on a boundary edge (within 1e-3 mm, t in (1e-4, 0.9999)) are
//                    inserted into the faces along that edge; at most 3 passes; optionally triangulated.
// hasPairedEdges     at least one face and every directed edge once with its reverse once: closed and
//                    consistently oriented.
#include <vector>

#include "geometry/Mesh.h"

namespace glyptane::meshrepair {

std::vector<VertexIndex> clusterByDistance(const std::vector<Vec3>& positions, double distance);
Mesh weldAndClean(const Mesh& mesh, const std::vector<VertexIndex>& remap);
Mesh weldByDistance(const Mesh& mesh, double distance);
Mesh faceClean(const Mesh& mesh);
Mesh repairTJunctions(const Mesh& mesh, bool triangulate);
// Every face replaced by its fan triangles, in place, faces of fewer than 3 corners dropped.
Mesh triangulated(const Mesh& mesh);
// Rotates a face of 4+ corners to the start whose fan's smallest triangle (by cross-product length) is
// largest; the first such start wins ties. Shorter faces are left alone.
void rotateForFanQuality(std::vector<VertexIndex>& face, const std::vector<Vec3>& positions);
// MeshTopology's isClosed (at least one edge, every edge used exactly twice), without building it.
bool isClosed(const Mesh& mesh);
bool hasPairedEdges(const Mesh& mesh);

}  // namespace glyptane::meshrepair
