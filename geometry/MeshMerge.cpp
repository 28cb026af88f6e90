#include "geometry/MeshMerge.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace glyptane {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

size_t powerOfTwoAtLeast(size_t n) {
    size_t size = 16;
    while (size < n) size *= 2;
    return size;
}

bool hasRepeatedIndex(const VertexIndex* corners, size_t n, std::vector<VertexIndex>& scratch) {
    if (n < 9) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                if (corners[i] == corners[j]) return true;
        return false;
    }
    scratch.assign(corners, corners + n);
    std::sort(scratch.begin(), scratch.end());
    return std::adjacent_find(scratch.begin(), scratch.end()) != scratch.end();
}

// Faces after remapping and collapsing, stored flat; each remembers where its smallest index sits so the
// rotation-canonical form can be read without copying.
struct CleanFaces {
    std::vector<VertexIndex> corners;
    std::vector<uint32_t> offsets{0};
    std::vector<uint32_t> minAt;  // rotation start of the canonical form

    size_t size() const { return minAt.size(); }
    size_t length(size_t f) const { return offsets[f + 1] - offsets[f]; }
    // Corner k of face f's canonical rotation.
    VertexIndex canonical(size_t f, size_t k) const {
        const size_t n = length(f);
        return corners[offsets[f] + (minAt[f] + k) % n];
    }
};


// A one-hash membership filter over 64-bit hashes, eight bits per expected member: false means surely
// absent. It keeps lookups that usually miss (neighbouring cells, reversed faces) out of the large table.
class PresenceBits {
public:
    explicit PresenceBits(size_t expected) {
        const size_t bits = std::max<size_t>(powerOfTwoAtLeast(expected * 8), 64);
        shift_ = 64;
        for (size_t b = bits; b > 1; b /= 2) --shift_;
        words_.assign(bits / 64, 0);
    }
    void add(uint64_t h) {
        const size_t bit = place(h);
        words_[bit >> 6] |= uint64_t(1) << (bit & 63);
    }
    bool mayHold(uint64_t h) const {
        const size_t bit = place(h);
        return (words_[bit >> 6] >> (bit & 63)) & 1;
    }

private:
    // the high bits of a second multiplication: independent of the low bits that pick table slots
    size_t place(uint64_t h) const { return size_t((h * 0x9E3779B97F4A7C15ULL) >> shift_); }
    std::vector<uint64_t> words_;
    int shift_ = 0;
};

// Open addressing over 64-bit slots holding an id in the low half and a tag (the hash's high half) in
// the high half, so that a probe touches one slot and compares members only when the tags agree.
constexpr uint64_t kEmptySlot = ~uint64_t(0);
inline uint64_t slotEntry(uint64_t h, uint32_t id) { return (h & 0xFFFFFFFF00000000ULL) | id; }
inline bool tagMatches(uint64_t entry, uint64_t h) { return (entry ^ h) >> 32 == 0; }

// Union-find over local indices, union by rank, path halving.
class DisjointSets {
public:
    explicit DisjointSets(size_t n) : parent_(n), rank_(n, 0) { std::iota(parent_.begin(), parent_.end(), 0u); }
    uint32_t find(uint32_t x) {
        while (parent_[x] != x) {
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }
    void join(uint32_t a, uint32_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (rank_[a] < rank_[b]) std::swap(a, b);
        parent_[b] = a;
        if (rank_[a] == rank_[b]) ++rank_[a];
    }

private:
    std::vector<uint32_t> parent_;
    std::vector<uint8_t> rank_;
};

struct CellKey {
    int32_t x, y, z;
    friend bool operator==(CellKey, CellKey) = default;
};

int32_t cellCoordinate(float coordinate, double cell) {
    double c = std::floor(double(coordinate) / cell);
    if (!(c >= -2e9)) c = -2e9;  // also NaN
    if (c > 2e9) c = 2e9;
    return int32_t(c);
}

uint64_t cellHash(CellKey k) {
    return mix(uint64_t(uint32_t(k.x)) * 0x9E3779B97F4A7C15ULL ^ uint64_t(uint32_t(k.y)) * 0xC2B2AE3D27D4EB4FULL ^
               uint64_t(uint32_t(k.z)) * 0x165667B19E3779F9ULL);
}

// Dense ids for the occupied cells of the grid, in first-seen order. Grows as cells arrive.
class CellTable {
public:
    explicit CellTable(size_t expected) : slots_(powerOfTwoAtLeast(expected), kEmptySlot) { keys_.reserve(expected); }

    uint32_t findOrInsert(CellKey key) {
        const uint64_t h = cellHash(key);
        // Meshes list nearby vertices close together, so a cell is usually met again soon: a small
        // direct-mapped cache of recent cells answers most repeats without touching the large table.
        Recent& recent = recent_[(h >> 20) & (kRecent - 1)];
        if (recent.id != kNone && recent.key == key) return recent.id;
        size_t slot = slotOf(key, h);
        if (slots_[slot] != kEmptySlot) {
            recent = {key, uint32_t(slots_[slot])};
            return recent.id;
        }
        if ((keys_.size() + 1) * 2 > slots_.size()) {
            grow();
            slot = slotOf(key, h);
        }
        const auto id = uint32_t(keys_.size());
        slots_[slot] = slotEntry(h, id);
        keys_.push_back(key);
        recent = {key, id};
        return id;
    }
    uint32_t find(CellKey key, uint64_t h) const {
        const uint64_t entry = slots_[slotOf(key, h)];
        return entry == kEmptySlot ? kNone : uint32_t(entry);
    }
    const std::vector<CellKey>& keys() const { return keys_; }

private:
    size_t slotOf(CellKey key, uint64_t h) const {
        const size_t mask = slots_.size() - 1;
        size_t slot = size_t(h) & mask;
        for (;; slot = (slot + 1) & mask) {
            const uint64_t entry = slots_[slot];
            if (entry == kEmptySlot || (tagMatches(entry, h) && keys_[uint32_t(entry)] == key)) return slot;
        }
    }
    void grow() {
        slots_.assign(slots_.size() * 2, kEmptySlot);
        const size_t mask = slots_.size() - 1;
        for (uint32_t id = 0; id < keys_.size(); ++id) {
            const uint64_t h = cellHash(keys_[id]);
            size_t slot = size_t(h) & mask;
            while (slots_[slot] != kEmptySlot) slot = (slot + 1) & mask;
            slots_[slot] = slotEntry(h, id);
        }
    }

    struct Recent {
        CellKey key{0, 0, 0};
        uint32_t id = kNone;
    };
    static constexpr size_t kRecent = 4096;

    std::vector<uint64_t> slots_;
    std::vector<CellKey> keys_;
    std::vector<Recent> recent_ = std::vector<Recent>(kRecent);
};

double distanceBetween(Vec3 p, Vec3 q) {
    const double dx = double(p.x) - double(q.x), dy = double(p.y) - double(q.y), dz = double(p.z) - double(q.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

Mesh weldAndClean(const Mesh& mesh, std::span<const VertexIndex> remap) {
    const FaceList& input = mesh.faces();
    const auto vertexCount = int64_t(mesh.vertexCount());

    // Steps 1-3: remap, collapse repeats, drop degenerate faces.
    CleanFaces faces;
    faces.corners.reserve(input.cornerCount());
    faces.offsets.reserve(input.size() + 1);
    faces.minAt.reserve(input.size());
    std::vector<VertexIndex> scratch;
    for (Face face : input) {
        const size_t start = faces.corners.size();
        for (VertexIndex v : face) {
            const bool mapped = v >= 0 && v < vertexCount && size_t(v) < remap.size();
            const VertexIndex w = mapped ? remap[size_t(v)] : v;
            if (faces.corners.size() > start && faces.corners.back() == w) continue;
            faces.corners.push_back(w);
        }
        while (faces.corners.size() - start > 1 && faces.corners.back() == faces.corners[start])
            faces.corners.pop_back();
        const size_t n = faces.corners.size() - start;
        if (n < 3 || hasRepeatedIndex(faces.corners.data() + start, n, scratch)) {
            faces.corners.resize(start);
            continue;
        }
        const auto first = faces.corners.begin() + std::ptrdiff_t(start);
        faces.minAt.push_back(uint32_t(std::min_element(first, faces.corners.end()) - first));
        faces.offsets.push_back(uint32_t(faces.corners.size()));
    }

    // Steps 4 and 5. A face, its rotations and its reverse all start their canonical form with the same
    // smallest index, so faces are bucketed by that index (a counting sort: linear, and local in memory
    // because neighbouring faces share vertices) and compared only within their bucket.
    const size_t faceCount = faces.size();
    const size_t bucketCount = mesh.vertexCount() + 2;  // 0: negative, 1 .. n: the vertices, n + 1: beyond
    auto bucketOf = [&](size_t f) {
        const VertexIndex v = faces.canonical(f, 0);
        return v < 0 ? size_t(0) : v >= vertexCount ? bucketCount - 1 : size_t(v) + 1;
    };
    std::vector<uint32_t> bucketStart(bucketCount + 1, 0);
    for (size_t f = 0; f < faceCount; ++f) ++bucketStart[bucketOf(f) + 1];
    for (size_t b = 0; b < bucketCount; ++b) bucketStart[b + 1] += bucketStart[b];
    std::vector<uint32_t> order(faceCount);
    {
        std::vector<uint32_t> fill(bucketStart.begin(), bucketStart.end() - 1);
        for (size_t f = 0; f < faceCount; ++f) order[fill[bucketOf(f)]++] = uint32_t(f);
    }
    // Canonical sequences ordered by length, then lexicographically.
    auto compareWith = [&](uint32_t f, const VertexIndex* seq, size_t n) {
        const size_t length = faces.length(f);
        if (length != n) return length < n ? -1 : 1;
        for (size_t k = 0; k < n; ++k) {
            const VertexIndex v = faces.canonical(f, k);
            if (v != seq[k]) return v < seq[k] ? -1 : 1;
        }
        return 0;
    };
    std::vector<VertexIndex> sequence;
    auto canonicalOf = [&](uint32_t f) {
        sequence.resize(faces.length(f));
        for (size_t k = 0; k < sequence.size(); ++k) sequence[k] = faces.canonical(f, k);
        return sequence.data();
    };
    std::vector<uint8_t> keep(faceCount, 1), drop(faceCount, 0);
    std::vector<VertexIndex> other;
    for (size_t b = 0; b < bucketCount; ++b) {
        uint32_t* first = order.data() + bucketStart[b];
        uint32_t* last = order.data() + bucketStart[b + 1];
        if (last - first < 2) continue;
        // equal sequences side by side, the lowest face first
        std::sort(first, last, [&](uint32_t x, uint32_t y) {
            const int c = compareWith(x, canonicalOf(y), faces.length(y));
            return c != 0 ? c < 0 : x < y;
        });
        // Step 4: the first face of each group survives
        for (uint32_t* it = first + 1; it < last; ++it)
            if (compareWith(*it, canonicalOf(it[-1]), faces.length(it[-1])) == 0) keep[*it] = 0;
        // Step 5: a group whose reversed form is also present loses its face. Decided against the
        // groups, not the survivors, so both faces of a back-to-back pair go.
        for (uint32_t* it = first; it < last; ++it) {
            const uint32_t f = *it;
            if (!keep[f]) continue;
            const size_t n = faces.length(f);
            other.resize(n);
            other[0] = faces.canonical(f, 0);
            for (size_t k = 1; k < n; ++k) other[k] = faces.canonical(f, n - k);
            const uint32_t* found = std::partition_point(
                first, last, [&](uint32_t g) { return compareWith(g, other.data(), n) < 0; });
            drop[f] = found != last && *found != f && compareWith(*found, other.data(), n) == 0;
        }
    }

    // Step 6: survivors in order; unused vertices removed.
    std::vector<uint8_t> used(mesh.vertexCount(), 0);
    size_t usedCount = 0, survivorCorners = 0, survivors = 0;
    for (size_t f = 0; f < faceCount; ++f) {
        if (!keep[f] || drop[f]) continue;
        ++survivors;
        survivorCorners += faces.length(f);
        for (uint32_t c = faces.offsets[f]; c < faces.offsets[f + 1]; ++c) {
            const VertexIndex v = faces.corners[c];
            if (v >= 0 && v < vertexCount && !used[size_t(v)]) {
                used[size_t(v)] = 1;
                ++usedCount;
            }
        }
    }
    const bool renumber = usedCount != mesh.vertexCount();
    std::vector<VertexIndex> newIndex;
    std::vector<Vec3> positions;
    if (renumber) {
        newIndex.resize(mesh.vertexCount());
        positions.reserve(usedCount);
        const auto& p = mesh.positions();
        for (size_t v = 0; v < p.size(); ++v) {
            if (!used[v]) continue;
            newIndex[v] = VertexIndex(positions.size());
            positions.push_back(p[v]);
        }
    }
    FaceList out;
    out.reserve(survivors, survivorCorners);
    const auto shift = VertexIndex(int64_t(usedCount) - vertexCount);
    for (size_t f = 0; f < faceCount; ++f) {
        if (!keep[f] || drop[f]) continue;
        out.beginFace();
        for (uint32_t c = faces.offsets[f]; c < faces.offsets[f + 1]; ++c) {
            VertexIndex v = faces.corners[c];
            if (renumber) {
                if (v >= vertexCount) v += shift;  // stays out of range
                else if (v >= 0) v = newIndex[size_t(v)];
            }
            out.pushCorner(v);
        }
    }
    if (!renumber) return mesh.withFaces(std::move(out));
    return Mesh(std::move(positions), std::move(out), mesh.smoothShading());
}

std::string_view mergeModeName(MergeMode mode) {
    static constexpr std::string_view names[] = {"atCenter", "atFirst", "byDistance"};
    return names[int(mode)];
}

std::optional<MergeMode> mergeModeFromName(std::string_view name) {
    for (int m = 0; m <= int(MergeMode::byDistance); ++m)
        if (mergeModeName(MergeMode(m)) == name) return MergeMode(m);
    return std::nullopt;
}

std::vector<VertexIndex> distanceClusters(std::span<const Vec3> positions, std::span<const VertexIndex> chosen,
                                          double distance) {
    std::vector<VertexIndex> remap(positions.size());
    std::iota(remap.begin(), remap.end(), 0);
    // chosen is expected ascending, unique and in range; anything else is tidied into a copy first
    std::vector<VertexIndex> tidy;
    bool tidyAlready = true;
    for (size_t i = 0; i < chosen.size() && tidyAlready; ++i)
        tidyAlready = chosen[i] >= 0 && size_t(chosen[i]) < positions.size() && (i == 0 || chosen[i - 1] < chosen[i]);
    if (!tidyAlready) {
        for (VertexIndex v : chosen)
            if (v >= 0 && size_t(v) < positions.size()) tidy.push_back(v);
        std::sort(tidy.begin(), tidy.end());
        tidy.erase(std::unique(tidy.begin(), tidy.end()), tidy.end());
        chosen = tidy;
    }
    const size_t m = chosen.size();
    if (m < 2) return remap;

    // Every pair at most `distance` apart lies in the same or in neighbouring cells of this grid.
    const double cell = std::max(distance, 1e-5);
    CellTable cells(m / 2);
    std::vector<uint32_t> cellOf(m);
    for (size_t i = 0; i < m; ++i) {
        const Vec3 p = positions[size_t(chosen[i])];
        cellOf[i] = cells.findOrInsert({cellCoordinate(p.x, cell), cellCoordinate(p.y, cell), cellCoordinate(p.z, cell)});
    }
    const size_t cellCount = cells.keys().size();
    // Members per cell (local indices, ascending), by a counting sort.
    std::vector<uint32_t> start(cellCount + 1, 0);
    for (uint32_t c : cellOf) ++start[c + 1];
    for (size_t c = 0; c < cellCount; ++c) start[c + 1] += start[c];
    std::vector<uint32_t> members(m);
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (uint32_t i = 0; i < m; ++i) members[fill[cellOf[i]]++] = i;
    }

    DisjointSets sets(m);
    auto at = [&](uint32_t i) { return positions[size_t(chosen[i])]; };
    // Coincident vertices join at once and only one of them (the representative) is compared further:
    // this keeps a pile of identical positions from costing a comparison per pair.
    std::vector<uint32_t> repEnd(cellCount);
    for (size_t c = 0; c < cellCount; ++c) {
        uint32_t reps = start[c];
        for (uint32_t k = start[c]; k < start[c + 1]; ++k) {
            const uint32_t i = members[k];
            const Vec3 p = at(i);
            bool coincident = false;
            for (uint32_t r = start[c]; r < reps && !coincident; ++r) {
                if (isFinite(p) && at(members[r]) == p) {
                    sets.join(members[r], i);
                    coincident = true;
                }
            }
            if (!coincident) members[reps++] = i;  // representatives gather at the front of the cell
        }
        repEnd[c] = reps;
        for (uint32_t a = start[c]; a < reps; ++a)
            for (uint32_t b = a + 1; b < reps; ++b)
                if (distanceBetween(at(members[a]), at(members[b])) <= distance) sets.join(members[a], members[b]);
    }
    // Each unordered pair of neighbouring cells once: the 13 neighbours that come after a cell. Most
    // neighbours are empty; the presence bits answer that without touching the table.
    PresenceBits occupied(cellCount);
    for (const CellKey& key : cells.keys()) occupied.add(cellHash(key));
    for (size_t c = 0; c < cellCount; ++c) {
        const CellKey key = cells.keys()[c];
        for (int dx = 0; dx <= 1; ++dx) {
            for (int dy = dx ? -1 : 0; dy <= 1; ++dy) {
                for (int dz = (dx || dy) ? -1 : 1; dz <= 1; ++dz) {
                    const CellKey near{key.x + dx, key.y + dy, key.z + dz};
                    const uint64_t h = cellHash(near);
                    if (!occupied.mayHold(h)) continue;
                    const uint32_t other = cells.find(near, h);
                    if (other == kNone) continue;
                    for (uint32_t a = start[c]; a < repEnd[c]; ++a) {
                        const Vec3 p = at(members[a]);
                        for (uint32_t b = start[other]; b < repEnd[other]; ++b)
                            if (distanceBetween(p, at(members[b])) <= distance) sets.join(members[a], members[b]);
                    }
                }
            }
        }
    }
    // Local indices ascend with vertex indices, so the first member seen of a cluster is its lowest.
    std::vector<uint32_t> lowest(m, kNone);
    for (uint32_t i = 0; i < m; ++i) {
        const uint32_t root = sets.find(i);
        if (lowest[root] == kNone) lowest[root] = i;
        remap[size_t(chosen[i])] = chosen[lowest[root]];
    }
    return remap;
}

Refusable<Mesh> mergeVertices(const Mesh& mesh, std::span<const VertexIndex> vertices, MergeMode mode,
                              double distance) {
    if (!std::isfinite(distance) || distance < 0) return Refusal{"Merge distance can't be negative."};
    const auto vertexCount = int64_t(mesh.vertexCount());
    std::vector<VertexIndex> chosen;
    chosen.reserve(vertices.size());
    for (VertexIndex v : vertices)
        if (v >= 0 && v < vertexCount) chosen.push_back(v);
    if (!std::is_sorted(chosen.begin(), chosen.end())) std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    if (chosen.size() < 2) return Refusal{"Select two or more vertices to merge."};

    if (mode == MergeMode::byDistance) return weldAndClean(mesh, distanceClusters(mesh.positions(), chosen, distance));

    std::vector<VertexIndex> remap(mesh.vertexCount());
    std::iota(remap.begin(), remap.end(), 0);
    for (VertexIndex v : chosen) remap[size_t(v)] = chosen.front();
    if (mode == MergeMode::atFirst) return weldAndClean(mesh, remap);

    Vec3d sum;
    for (VertexIndex v : chosen) sum += Vec3d(mesh.positions()[size_t(v)]);
    std::vector<Vec3> positions = mesh.positions();
    positions[size_t(chosen.front())] = (sum / double(chosen.size())).toFloat();
    return weldAndClean(mesh.withPositions(std::move(positions)), remap);
}

}  // namespace glyptane
