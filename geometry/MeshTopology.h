#pragma once
// MeshTopology: edge and vertex adjacency derived from a Mesh in one pass; never stored with the mesh.
//
// edges       each distinct edge once, in first-seen order (face order, then corner order)
// edgeFaces   edge -> faces using it, in face order (a face listed once per use)
// vertexFaces per vertex, the faces using it, one entry per corner
// vertexEdges per vertex, its edges in first-seen order
// Corners out of range still form edge keys but are not listed per vertex.
#include <unordered_map>
#include <vector>

#include "geometry/Mesh.h"

namespace glyptane {

struct MeshTopology {
    std::vector<EdgeKey> edges;
    std::unordered_map<EdgeKey, std::vector<uint32_t>, EdgeKeyHash> edgeFaces;
    std::vector<std::vector<uint32_t>> vertexFaces;
    std::vector<std::vector<EdgeKey>> vertexEdges;

    explicit MeshTopology(const Mesh& mesh);

    // At least one edge, and every edge used by exactly two faces.
    bool isClosed() const;
    // Faces using the edge (empty when it is not an edge of the mesh).
    const std::vector<uint32_t>& facesOf(EdgeKey edge) const;
};

}  // namespace glyptane
