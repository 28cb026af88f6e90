/*
 * Lays out the edge and vertex face lists by counting: list sizes, running sums as start offsets,
 * then one walk over the corners to fill them. Lookup by key then scans only the faces around one
 * end vertex.
 */
#include "geometry/MeshAdjacency.h"

namespace glyptane {

MeshAdjacency::MeshAdjacency(const Mesh& mesh)
    : mesh_(&mesh), corners_(findCornerEdges(mesh.faces(), mesh.vertexCount())) {
    const auto& offsets = mesh.faces().offsets();
    const auto& indices = mesh.faces().indices();
    const size_t faceCount = mesh.faceCount();

    edgeStart_.assign(corners_.edges.size() + 1, 0);
    for (size_t e = 0; e < corners_.edges.size(); ++e) edgeStart_[e + 1] = edgeStart_[e] + corners_.uses[e];
    edgeFaceList_.resize(indices.size());
    vertexStart_.assign(mesh.vertexCount() + 1, 0);
    // Counts sit one slot up so the running sum leaves each list's start in its own slot: 2, 0 and
    // 3 corners give 0, 2, 2, 5.
    for (VertexIndex v : indices) ++vertexStart_[size_t(v) + 1];
    for (size_t v = 0; v < mesh.vertexCount(); ++v) vertexStart_[v + 1] += vertexStart_[v];
    vertexFaceList_.resize(indices.size());

    // Write cursors, copied so the start offsets survive the fill; visiting faces in ascending
    // order keeps each list in face order.
    std::vector<uint32_t> edgeFill(edgeStart_.begin(), edgeStart_.end() - 1);
    std::vector<uint32_t> vertexFill(vertexStart_.begin(), vertexStart_.end() - 1);
    for (size_t f = 0; f < faceCount; ++f)
        for (uint32_t c = offsets[f]; c < offsets[f + 1]; ++c) {
            edgeFaceList_[edgeFill[corners_.cornerEdge[c]]++] = uint32_t(f);
            vertexFaceList_[vertexFill[size_t(indices[c])]++] = uint32_t(f);
        }
}

uint32_t MeshAdjacency::find(EdgeKey key) const {
    const auto vertexCount = int64_t(mesh_->vertexCount());
    // Testing a only from below and b only from above covers both ends when a <= b.
    if (key.a < 0 || key.b >= vertexCount || key.a == key.b) return kNone;
    for (uint32_t f : vertexFaces(key.a)) {
        Face face = mesh_->face(f);
        const size_t n = face.size();
        for (size_t k = 0; k < n; ++k) {
            const VertexIndex v = face[k], w = face[(k + 1) % n];
            if (EdgeKey(v, w) == key) return cornerEdge(f, k);
        }
    }
    return kNone;
}

}  // namespace glyptane
