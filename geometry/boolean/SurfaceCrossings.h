#pragma once
// SurfaceCrossings: where the surfaces of a boolean's two shapes cross, and which vertices of each shape
// lie inside the other, all decided exactly on the displaced configuration of Perturbation.h.
//
// find  tests every edge of one shape against every triangle of the other whose box touches a
//       triangle of that edge (the candidates of the other shape's tree), once per edge and triangle.
//       A crossing is one new vertex, shared by every triangle that meets it, at a position computed
//       once. Each pair of triangles that cross (T of the first shape, K of the second) then meets along
//       one segment between two crossings, directed along nT x nK: on T the second solid lies to the left
//       of that direction, on K the first solid lies to its right. Vertices are labelled inside or
//       outside the other solid by walking the edges, the label flipping at every crossing, from one
//       ray-parity test per edge-connected part; the crossings along each edge are put in the order
//       that alternates entering and leaving.
//       Reports `inconsistent` when the decisions do not fit together (a pair of triangles meeting at
//       other than two crossings, labels that disagree around a cycle of edges), which exact decisions
//       allow only when a displaced determinant stays zero.
//
// Vertex numbering: the first shape's vertices, then the second's (from secondBase), then the crossings.
#include <array>
#include <cstdint>
#include <vector>

#include "geometry/boolean/BooleanTypes.h"
#include "geometry/boolean/TriangleSoup.h"

namespace glyptane {

struct ShapeCrossings {
    const TriangleSoup* soup = nullptr;
    int32_t base = 0;                                   // the number of this shape's first vertex
    std::vector<std::array<int32_t, 3>> triangleEdges;  // edge k runs from corner k to corner k + 1
    std::vector<std::array<int32_t, 2>> edges;          // the two ends, the lexicographically smaller first
    std::vector<uint8_t> inside;                        // per vertex: inside the other solid
    // per edge, in the order from its first to its second end: the crossing vertices, and whether
    // the edge enters the other solid there (edgeStart[e] .. edgeStart[e + 1])
    std::vector<uint32_t> edgeStart;
    std::vector<int32_t> edgeVertex;
    std::vector<uint8_t> edgeEnters;
    // per triangle: the segments of its crossings with the other shape, each as (start, end) along
    // nT x nK (segmentStart[t] .. segmentStart[t + 1])
    std::vector<uint32_t> segmentStart;
    std::vector<std::array<int32_t, 2>> segments;

    bool touched(size_t triangle) const;  // any crossing on its edges or inside it
};

struct SurfaceCrossings {
    enum class Status { ok, cancelled, inconsistent };

    std::vector<Vec3d> points;  // every vertex, numbered as above
    ShapeCrossings shapes[2];

    // `outward`: the first shape's displacement points outward (a union) or inward (otherwise).
    static Status find(const TriangleSoup& first, const TriangleSoup& second, bool outward, ProgressRange& progress,
                       SurfaceCrossings& out);
};

}  // namespace glyptane
