/*
 * Numbers undirected edges in the order they are first met, by two independent routes. The table
 * keeps an edge list indexed by id beside two parallel slot arrays; lookups probe linearly from a
 * hashed slot, and growth rebuilds the slots from the edge list, so ids survive it. The whole-list
 * route instead groups face corners by their edge's smaller vertex, finds the first corner on each
 * edge, then walks the corners again to hand out ids.
 */
#include "geometry/EdgeTable.h"

#include <algorithm>

namespace glyptane {

namespace {

size_t slotCountFor(size_t edges) {
    // The count must be a power of two because slots are picked with a bit mask: 8 edges get 16
    // slots, 9 edges get 32.
    size_t slots = 16;
    while (slots < edges * 2) slots *= 2;  // load factor at most one half
    return slots;
}

// The mask keeps only low bits while pack puts key.a in the upper half, so the shifts fold the
// high bits down; without them edges differing only in a would tend to collide.
size_t hashOf(uint64_t packed) {
    packed ^= packed >> 33;
    packed *= 0xff51afd7ed558ccdULL;
    packed ^= packed >> 33;
    return size_t(packed);
}

}  // namespace

EdgeTable::EdgeTable(size_t expectedEdges) {
    const size_t slots = slotCountFor(expectedEdges);
    // The zeros are mere filler: edge (0, 0) also packs to 0, so emptiness is judged by slotIds_
    // alone.
    slotKeys_.assign(slots, 0);
    slotIds_.assign(slots, kNone);
    mask_ = slots - 1;
    keys_.reserve(expectedEdges);
}

uint32_t EdgeTable::insert(EdgeKey key, bool& isNew) {
    // Growing before the probe keeps at least half the slots empty, which is what ends the loops
    // here and in find. With 16 slots, the call made when 8 edges are stored doubles the table.
    if ((keys_.size() + 1) * 2 > slotIds_.size()) grow();
    const uint64_t packed = pack(key);
    for (size_t slot = hashOf(packed) & mask_;; slot = (slot + 1) & mask_) {
        const uint32_t id = slotIds_[slot];
        if (id == kNone) {
            const auto fresh = uint32_t(keys_.size());
            slotKeys_[slot] = packed;
            slotIds_[slot] = fresh;
            keys_.push_back(key);
            isNew = true;
            return fresh;
        }
        if (slotKeys_[slot] == packed) {
            isNew = false;
            return id;
        }
    }
}

uint32_t EdgeTable::find(EdgeKey key) const {
    const uint64_t packed = pack(key);
    for (size_t slot = hashOf(packed) & mask_;; slot = (slot + 1) & mask_) {
        const uint32_t id = slotIds_[slot];
        if (id == kNone) return kNone;
        if (slotKeys_[slot] == packed) return id;
    }
}

void EdgeTable::grow() {
    const size_t slots = slotIds_.size() * 2;
    slotKeys_.assign(slots, 0);
    slotIds_.assign(slots, kNone);
    mask_ = slots - 1;
    // Stored edges are distinct, so each one only needs a free slot and no key comparison.
    for (uint32_t id = 0; id < keys_.size(); ++id) {
        const uint64_t packed = pack(keys_[id]);
        size_t slot = hashOf(packed) & mask_;
        while (slotIds_[slot] != kNone) slot = (slot + 1) & mask_;
        slotKeys_[slot] = packed;
        slotIds_[slot] = id;
    }
}

CornerEdges findCornerEdges(const FaceList& faces, size_t vertexCount) {
    const auto& offsets = faces.offsets();
    const auto& indices = faces.indices();
    const size_t cornerCount = indices.size();
    // The edge leaving corner c of face f runs to the next corner, the last one back to the first.
    auto forEachCorner = [&](auto&& visit) {
        for (size_t f = 0; f + 1 < offsets.size(); ++f) {
            const uint32_t begin = offsets[f], end = offsets[f + 1];
            for (uint32_t c = begin; c < end; ++c) visit(c, indices[c], indices[c + 1 == end ? begin : c + 1]);
        }
    };

    struct Entry {
        VertexIndex larger;
        uint32_t corner;
    };
    std::vector<uint32_t> start(vertexCount + 1, 0);
    // Counts go one place up so that the running sum turns start[v] into the first entry of bucket
    // v. Faces (0, 1, 2) and (2, 1, 3) give start = 0, 2, 5, 6, 6.
    forEachCorner([&](uint32_t, VertexIndex v, VertexIndex w) { ++start[size_t(std::min(v, w)) + 1]; });
    for (size_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
    std::vector<Entry> entries(cornerCount);
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        forEachCorner([&](uint32_t c, VertexIndex v, VertexIndex w) {
            entries[fill[size_t(std::min(v, w))]++] = {std::max(v, w), c};
        });
    }

    // The first corner (in face order) running along the same edge as each corner.
    std::vector<uint32_t> firstCorner(cornerCount);
    for (size_t v = 0; v < vertexCount; ++v) {
        Entry* first = entries.data() + start[v];
        Entry* last = entries.data() + start[v + 1];
        // Buckets were filled in corner order, so the first match is the lowest corner. Sorting
        // larger buckets avoids a quadratic scan.
        if (last - first <= 32) {
            for (Entry* e = first; e < last; ++e) {
                const Entry* match = first;
                while (match->larger != e->larger) ++match;  // stops at e itself at the latest
                firstCorner[e->corner] = match->corner;
            }
        } else {
            std::sort(first, last, [](const Entry& x, const Entry& y) {
                return x.larger != y.larger ? x.larger < y.larger : x.corner < y.corner;
            });
            for (Entry* e = first; e < last; ++e)
                firstCorner[e->corner] = (e > first && e[-1].larger == e->larger) ? firstCorner[e[-1].corner] : e->corner;
        }
    }

    CornerEdges result;
    result.cornerEdge.resize(cornerCount);
    // For the two triangles above the corners get ids 0, 1, 2, 1, 3, 4, and edge 1 ends with two
    // uses.
    forEachCorner([&](uint32_t c, VertexIndex v, VertexIndex w) {
        uint32_t id;
        if (firstCorner[c] == c) {
            id = uint32_t(result.edges.size());
            result.edges.emplace_back(v, w);
            result.uses.push_back(0);
        } else {
            // The first corner is lower than c, so its id is already set.
            id = result.cornerEdge[firstCorner[c]];
        }
        result.cornerEdge[c] = id;
        ++result.uses[id];
    });
    return result;
}

}  // namespace glyptane
