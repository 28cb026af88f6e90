/*
 * Builds the edge and vertex adjacency of a mesh in one walk over its corners; the queries then
 * only read the finished tables.
 */
#include "geometry/MeshTopology.h"

namespace glyptane {

MeshTopology::MeshTopology(const Mesh& mesh) {
    const auto vertexCount = static_cast<int64_t>(mesh.vertexCount());
    // In a closed mesh of quads each face brings four edges shared by two faces, so two per face
    // is the exact count there.
    edgeFaces.reserve(mesh.faceCount() * 2);
    vertexFaces.resize(mesh.vertexCount());
    vertexEdges.resize(mesh.vertexCount());
    auto inRange = [&](VertexIndex v) { return v >= 0 && v < vertexCount; };
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        Face face = mesh.face(f);
        const size_t n = face.size();
        for (size_t k = 0; k < n; ++k) {
            VertexIndex v = face[k];
            VertexIndex w = face[(k + 1) % n];
            if (inRange(v)) vertexFaces[v].push_back(static_cast<uint32_t>(f));
            EdgeKey key(v, w);
            auto [it, isNew] = edgeFaces.try_emplace(key);
            // An edge is new only at its first use, which keeps edges and the per-vertex lists
            // free of duplicates.
            if (isNew) {
                edges.push_back(key);
                if (inRange(key.a)) vertexEdges[key.a].push_back(key);
                if (inRange(key.b) && key.b != key.a) vertexEdges[key.b].push_back(key);
            }
            it->second.push_back(static_cast<uint32_t>(f));
        }
    }
}

bool MeshTopology::isClosed() const {
    if (edges.empty()) return false;
    for (const auto& [edge, faces] : edgeFaces)
        if (faces.size() != 2) return false;
    return true;
}

const std::vector<uint32_t>& MeshTopology::facesOf(EdgeKey edge) const {
    // The shared empty list lets a miss return a reference that outlives the call.
    static const std::vector<uint32_t> none;
    auto it = edgeFaces.find(edge);
    return it == edgeFaces.end() ? none : it->second;
}

}  // namespace glyptane
