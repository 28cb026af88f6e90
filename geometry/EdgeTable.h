#pragma once
// Edge ids for the passes that visit every edge of a large mesh, without MeshTopology's dictionary of
// lists and without per-edge allocation.
//
// EdgeTable hands out dense ids for undirected edges in first-seen order (0, 1, 2, ...) from an
// open-addressing hash table; inserting edges face by face, corner by corner gives MeshTopology's edge
// order. It takes any EdgeKey (indices need not be in range), never fails and grows as needed.
// findCornerEdges (below) does the same for a whole face list at once, faster, when every index is in
// range.
#include <cstdint>
#include <vector>

#include "geometry/Mesh.h"
#include "geometry/MeshTypes.h"

namespace glyptane {

class EdgeTable {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    explicit EdgeTable(size_t expectedEdges = 0);

    // The id of the edge, adding it when it is new (isNew tells which).
    uint32_t insert(EdgeKey key, bool& isNew);
    // The id of the edge, or kNone when it has not been inserted.
    uint32_t find(EdgeKey key) const;

    size_t size() const { return keys_.size(); }
    // The edges by id.
    const std::vector<EdgeKey>& keys() const { return keys_; }

private:
    static uint64_t pack(EdgeKey key) { return (uint64_t(uint32_t(key.a)) << 32) | uint32_t(key.b); }
    void grow();

    std::vector<uint64_t> slotKeys_;
    std::vector<uint32_t> slotIds_;  // kNone marks an empty slot
    size_t mask_ = 0;
    std::vector<EdgeKey> keys_;
};

// The edges of a face list whose indices all lie in [0, vertexCount), found without hashing: corners are
// bucketed by their edge's smaller vertex (a counting sort, which keeps neighbouring faces close in
// memory) and matched within the bucket. Linear for meshes of bounded valence; a vertex shared by very
// many edges costs n log n within its bucket. Indices outside the range are the caller's to exclude.
struct CornerEdges {
    std::vector<uint32_t> cornerEdge;  // per corner, in face order: the id of the edge to the next corner
    std::vector<EdgeKey> edges;        // by id, in first-seen order (MeshTopology's edge order)
    std::vector<uint32_t> uses;        // by id: corners running along it (the length of its edgeFaces)
};
CornerEdges findCornerEdges(const FaceList& faces, size_t vertexCount);

}  // namespace glyptane
