#pragma once
// EdgeTable: dense ids for undirected edges, handed out in first-seen order (0, 1, 2, ...), kept in an
// open-addressing hash table without per-edge allocation. The passes that visit every edge of a large
// mesh (subdivision, solidify's rims) use it instead of MeshTopology's dictionary of lists; ids in
// first-seen order are exactly MeshTopology's edge order when edges are inserted face by face, corner by
// corner.
//
// Takes any EdgeKey (indices need not be in range). Never fails; grows as needed.
#include <cstdint>
#include <vector>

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

}  // namespace glyptane
