#pragma once
// MeshAdjacency: the faces of every edge and of every vertex, in flat arrays, for the edit operations
// that walk around a selection of a large mesh. Built in a few linear passes (no per-edge allocation);
// the mesh's corners must all be in range (cornersInRange) and the mesh must outlive the adjacency.
#include <span>
#include <vector>

#include "geometry/EdgeTable.h"
#include "geometry/Mesh.h"

namespace glyptane {

class MeshAdjacency {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    explicit MeshAdjacency(const Mesh& mesh);

    // Edges by id, in MeshTopology's order.
    const std::vector<EdgeKey>& edges() const { return corners_.edges; }
    // The id of the edge leaving corner k of face f (towards corner k + 1).
    uint32_t cornerEdge(size_t f, size_t k) const { return corners_.cornerEdge[mesh_->faces().offsets()[f] + k]; }
    // Faces using the edge, in face order (a face once per use).
    std::span<const uint32_t> edgeFaces(uint32_t edge) const {
        return {edgeFaceList_.data() + edgeStart_[edge], edgeStart_[edge + 1] - edgeStart_[edge]};
    }
    // Faces using the vertex, in face order, once per corner.
    std::span<const uint32_t> vertexFaces(VertexIndex v) const {
        return {vertexFaceList_.data() + vertexStart_[size_t(v)], vertexStart_[size_t(v) + 1] - vertexStart_[size_t(v)]};
    }
    // The id of the edge, or kNone when the mesh has no such edge (or an end is out of range).
    uint32_t find(EdgeKey key) const;

private:
    const Mesh* mesh_;
    CornerEdges corners_;
    std::vector<uint32_t> edgeStart_, edgeFaceList_;
    std::vector<uint32_t> vertexStart_, vertexFaceList_;
};

// The position of vertex v in a face, or -1.
inline int cornerOf(Face face, VertexIndex v) {
    for (size_t k = 0; k < face.size(); ++k)
        if (face[k] == v) return int(k);
    return -1;
}

}  // namespace glyptane
