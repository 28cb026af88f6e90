#include "geometry/boolean/MeshRepair.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>

#include "geometry/boolean/FlatMap.h"

namespace glyptane::meshrepair {

namespace {

// Faces in one flat array while they are being rewritten.
struct Faces {
    std::vector<uint32_t> offsets{0};
    std::vector<VertexIndex> corners;

    size_t size() const { return offsets.size() - 1; }
    std::span<VertexIndex> operator[](size_t i) { return {corners.data() + offsets[i], offsets[i + 1] - offsets[i]}; }
    std::span<const VertexIndex> operator[](size_t i) const {
        return {corners.data() + offsets[i], offsets[i + 1] - offsets[i]};
    }
    void begin() { offsets.push_back(offsets.back()); }
    void push(VertexIndex v) {
        corners.push_back(v);
        ++offsets.back();
    }
    std::span<VertexIndex> last() { return (*this)[size() - 1]; }
    // Shortens the face begun last to n corners (n = 0 drops it).
    void truncateLast(size_t n) {
        if (n == 0) {
            offsets.pop_back();
        } else {
            offsets.back() = offsets[offsets.size() - 2] + uint32_t(n);
        }
        corners.resize(offsets.back());
    }
    void append(std::span<const VertexIndex> face) {
        begin();
        for (VertexIndex v : face) push(v);
    }

    static Faces of(const Mesh& mesh) {
        Faces f;
        f.offsets = mesh.faces().offsets();
        f.corners = mesh.faces().indices();
        return f;
    }
    FaceList toFaceList() const {
        FaceList list;
        list.reserve(size(), corners.size());
        for (size_t i = 0; i < size(); ++i) list.push_back((*this)[i]);
        return list;
    }
};

struct CellKey {
    int64_t x, y, z;
    friend bool operator==(const CellKey&, const CellKey&) = default;
};
struct CellKeyHash {
    uint64_t operator()(const CellKey& k) const {
        return uint64_t(k.x) * 0x9E3779B97F4A7C15ULL ^ uint64_t(k.y) * 0xC2B2AE3D27D4EB4FULL ^
               uint64_t(k.z) * 0x165667B19E3779F9ULL;
    }
};

struct UnionFind {
    std::vector<int32_t> parent;
    std::vector<uint8_t> rank;
    explicit UnionFind(size_t n) : parent(n), rank(n, 0) { std::iota(parent.begin(), parent.end(), 0); }
    int32_t find(int32_t i) {
        int32_t root = i;
        while (parent[size_t(root)] != root) root = parent[size_t(root)];
        while (parent[size_t(i)] != root) {
            int32_t next = parent[size_t(i)];
            parent[size_t(i)] = root;
            i = next;
        }
        return root;
    }
    void unite(int32_t a, int32_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (rank[size_t(a)] < rank[size_t(b)]) std::swap(a, b);
        parent[size_t(b)] = a;
        if (rank[size_t(a)] == rank[size_t(b)]) ++rank[size_t(a)];
    }
};

// Removes consecutive repeats (including repeats of the first corner at the end); the new length.
size_t removeConsecutiveRepeats(std::span<VertexIndex> c) {
    size_t out = 0;
    for (size_t i = 0; i < c.size(); ++i)
        if (out == 0 || c[out - 1] != c[i]) c[out++] = c[i];
    while (out > 1 && c[out - 1] == c[0]) --out;
    return out;
}

bool hasRepeatedIndex(std::span<const VertexIndex> c) {
    if (c.size() < 9) {
        for (size_t i = 0; i < c.size(); ++i)
            for (size_t j = i + 1; j < c.size(); ++j)
                if (c[i] == c[j]) return true;
        return false;
    }
    std::vector<VertexIndex> sorted(c.begin(), c.end());
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

bool inRange(std::span<const VertexIndex> c, size_t count) {
    for (VertexIndex v : c)
        if (v < 0 || size_t(v) >= count) return false;
    return true;
}

Vec3d newellOf(std::span<const VertexIndex> c, const std::vector<Vec3>& p) {
    Vec3d n;
    for (size_t i = 0; i < c.size(); ++i) {
        Vec3d a(p[size_t(c[i])]), b(p[size_t(c[(i + 1) % c.size()])]);
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// Steps 1 and 2 of face clean: repeats removed; short, repeated-index and out-of-range faces dropped.
Faces tidyFaces(const Faces& in, size_t vertexCount, bool& changed) {
    Faces out;
    out.offsets.reserve(in.offsets.size());
    out.corners.reserve(in.corners.size());
    for (size_t i = 0; i < in.size(); ++i) {
        out.append(in[i]);
        const size_t before = in[i].size();
        const size_t n = removeConsecutiveRepeats(out.last());
        if (n != before) changed = true;
        out.truncateLast(n);
        if (n == 0) continue;
        if (n < 3 || hasRepeatedIndex(out.last()) || !inRange(out.last(), vertexCount)) {
            out.truncateLast(0);
            changed = true;
        }
    }
    return out;
}

// The corners of a face with distinct indices read from its smallest index, forwards or backwards.
struct Canonical {
    std::span<const VertexIndex> face;
    size_t start;
    bool backwards;
    VertexIndex operator[](size_t k) const {
        const size_t n = face.size();
        return face[backwards ? (start + n - k % n) % n : (start + k) % n];
    }
    uint64_t hash() const {
        uint64_t h = 0xcbf29ce484222325ULL ^ face.size();
        for (size_t k = 0; k < face.size(); ++k) h = (h ^ uint32_t((*this)[k])) * 0x100000001b3ULL;
        return h;
    }
    bool operator==(const Canonical& o) const {
        if (face.size() != o.face.size()) return false;
        for (size_t k = 0; k < face.size(); ++k)
            if ((*this)[k] != o[k]) return false;
        return true;
    }
};

Canonical canonicalOf(std::span<const VertexIndex> face, bool backwards) {
    return {face, size_t(std::min_element(face.begin(), face.end()) - face.begin()), backwards};
}

}  // namespace

std::vector<VertexIndex> clusterByDistance(const std::vector<Vec3>& p, double distance) {
    const size_t n = p.size();
    // Any cell size finds the same pairs; cells much larger than the distance mean that the window
    // [p - distance, p + distance] nearly always lies in one cell.
    const double cell = std::max(distance, 1e-5) * 32;
    const double limit2 = distance * distance;
    auto cellOf = [cell](double c) -> int64_t {
        double v = std::floor(c / cell);
        if (std::isnan(v)) return 0;
        return int64_t(std::clamp(v, -1e15, 1e15));
    };
    UnionFind sets(n);
    FlatMap<CellKey, int32_t, CellKeyHash> heads(n);
    std::vector<int32_t> next(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const Vec3d pi(p[i]);
        const CellKey lo{cellOf(pi.x - distance), cellOf(pi.y - distance), cellOf(pi.z - distance)};
        const CellKey hi{cellOf(pi.x + distance), cellOf(pi.y + distance), cellOf(pi.z + distance)};
        for (int64_t x = lo.x; x <= hi.x; ++x)
            for (int64_t y = lo.y; y <= hi.y; ++y)
                for (int64_t z = lo.z; z <= hi.z; ++z) {
                    const int32_t* head = heads.find({x, y, z});
                    for (int32_t j = head ? *head : -1; j >= 0; j = next[size_t(j)]) {
                        const Vec3d d = Vec3d(p[size_t(j)]) - pi;
                        if (dot(d, d) <= limit2) sets.unite(int32_t(i), j);
                    }
                }
        auto [head, inserted] = heads.insert({cellOf(pi.x), cellOf(pi.y), cellOf(pi.z)}, int32_t(i));
        if (!inserted) {
            next[i] = *head;
            *head = int32_t(i);
        }
    }
    // every vertex to the lowest-numbered member of its cluster: the first one met in ascending order
    std::vector<VertexIndex> lowest(n, -1), map(n);
    for (size_t i = 0; i < n; ++i) {
        const auto root = size_t(sets.find(int32_t(i)));
        if (lowest[root] < 0) lowest[root] = VertexIndex(i);
        map[i] = lowest[root];
    }
    return map;
}

Mesh weldAndClean(const Mesh& mesh, const std::vector<VertexIndex>& remap) {
    const size_t n = mesh.vertexCount();
    Faces faces;
    faces.offsets.reserve(mesh.faceCount() + 1);
    faces.corners.reserve(mesh.faces().cornerCount());
    for (Face f : mesh.faces()) {
        faces.begin();
        for (VertexIndex v : f) faces.push((v >= 0 && size_t(v) < n && size_t(v) < remap.size()) ? remap[size_t(v)] : v);
        const size_t kept = removeConsecutiveRepeats(faces.last());
        faces.truncateLast(kept);
        if (kept == 0) continue;
        if (kept < 3 || hasRepeatedIndex(faces.last())) faces.truncateLast(0);
    }

    // Exact duplicates (up to rotation) keep their first face; coincident opposite faces both go.
    // Groups with the same hash are chained; a group is known by its first face.
    const size_t count = faces.size();
    FlatMap<uint64_t, int32_t> chains(count);
    std::vector<int32_t> groupFirst, groupNext;
    std::vector<bool> keep(count, true);
    auto findGroup = [&](const Canonical& key, uint64_t hash) -> int32_t {
        const int32_t* head = chains.find(hash);
        for (int32_t g = head ? *head : -1; g >= 0; g = groupNext[size_t(g)])
            if (canonicalOf(faces[size_t(groupFirst[size_t(g)])], false) == key) return g;
        return -1;
    };
    for (size_t i = 0; i < count; ++i) {
        const Canonical key = canonicalOf(faces[i], false);
        const uint64_t hash = key.hash();
        if (findGroup(key, hash) >= 0) {
            keep[i] = false;
            continue;
        }
        const auto g = int32_t(groupFirst.size());
        groupFirst.push_back(int32_t(i));
        auto [head, inserted] = chains.insert(hash, g);
        groupNext.push_back(inserted ? -1 : *head);
        *head = g;
    }
    for (size_t g = 0; g < groupFirst.size(); ++g) {
        const Canonical reversed = canonicalOf(faces[size_t(groupFirst[g])], true);
        const int32_t other = findGroup(reversed, reversed.hash());
        if (other >= 0 && size_t(other) != g) keep[size_t(groupFirst[g])] = false;
    }

    Faces kept;
    kept.offsets.reserve(count + 1);
    kept.corners.reserve(faces.corners.size());
    std::vector<bool> used(n, false);
    for (size_t i = 0; i < count; ++i) {
        if (!keep[i]) continue;
        kept.append(faces[i]);
        for (VertexIndex v : faces[i])
            if (v >= 0 && size_t(v) < n) used[size_t(v)] = true;
    }
    if (std::all_of(used.begin(), used.end(), [](bool u) { return u; }))
        return Mesh(mesh.positions(), kept.toFaceList(), mesh.smoothShading());

    std::vector<VertexIndex> renumber(n, -1);
    std::vector<Vec3> positions;
    for (size_t i = 0; i < n; ++i)
        if (used[i]) {
            renumber[i] = VertexIndex(positions.size());
            positions.push_back(mesh.positions()[i]);
        }
    for (auto& v : kept.corners) v = (v >= 0 && size_t(v) < n) ? renumber[size_t(v)] : -1;
    return Mesh(std::move(positions), kept.toFaceList(), mesh.smoothShading());
}

Mesh weldByDistance(const Mesh& mesh, double distance) {
    return weldAndClean(mesh, clusterByDistance(mesh.positions(), distance));
}

Mesh faceClean(const Mesh& mesh) {
    const auto& p = mesh.positions();
    bool changed = false;
    Faces tidy = tidyFaces(Faces::of(mesh), p.size(), changed);

    bool droppedDegenerate = false;
    Faces kept;
    kept.offsets.reserve(tidy.offsets.size());
    kept.corners.reserve(tidy.corners.size());
    for (size_t i = 0; i < tidy.size(); ++i) {
        const auto f = tidy[i];
        double longest2 = 0;
        for (size_t k = 0; k < f.size(); ++k) {
            const Vec3d e = Vec3d(p[size_t(f[(k + 1) % f.size()])]) - Vec3d(p[size_t(f[k])]);
            longest2 = std::max(longest2, dot(e, e));
        }
        const double newell = length(newellOf(f, p));
        if (newell < 1e-10 || newell <= 1e-6 * longest2) {
            droppedDegenerate = true;
            continue;
        }
        kept.append(f);
    }
    if (!droppedDegenerate) {
        if (!changed) return mesh;
        return Mesh(p, kept.toFaceList(), mesh.smoothShading());
    }
    // a dropped sliver leaves a crack along its long edge: close it, then tidy again
    Mesh repaired = repairTJunctions(Mesh(p, kept.toFaceList(), mesh.smoothShading()), false);
    bool ignored = false;
    return Mesh(p, tidyFaces(Faces::of(repaired), p.size(), ignored).toFaceList(), mesh.smoothShading());
}

void rotateForFanQuality(std::vector<VertexIndex>& face, const std::vector<Vec3>& p) {
    const size_t n = face.size();
    if (n < 4) return;
    size_t best = 0;
    double bestValue = -1;
    for (size_t s = 0; s < n; ++s) {
        const Vec3d a(p[size_t(face[s])]);
        double smallest = std::numeric_limits<double>::infinity();
        for (size_t k = 1; k + 1 < n; ++k) {
            const Vec3d b(p[size_t(face[(s + k) % n])]), c(p[size_t(face[(s + k + 1) % n])]);
            smallest = std::min(smallest, length(cross(b - a, c - a)));
        }
        if (smallest > bestValue) {
            bestValue = smallest;
            best = s;
        }
    }
    std::rotate(face.begin(), face.begin() + std::ptrdiff_t(best), face.end());
}

Mesh repairTJunctions(const Mesh& mesh, bool triangulate) {
    const auto& p = mesh.positions();
    const size_t vertexCount = p.size();
    Faces faces = Faces::of(mesh);
    bool changedAny = false;
    struct Record {
        uint64_t edge;
        double t;
        VertexIndex v;
    };
    for (int pass = 0; pass < 3; ++pass) {
        // edges used by exactly one face (a face counts once per use), in first-seen order
        FlatMap<uint64_t, int32_t> uses(faces.corners.size());
        std::vector<EdgeKey> order;
        for (size_t i = 0; i < faces.size(); ++i) {
            const auto f = faces[i];
            for (size_t k = 0; k < f.size(); ++k) {
                const EdgeKey e(f[k], f[(k + 1) % f.size()]);
                auto [count, inserted] = uses.insert(pairKey(e.a, e.b), 0);
                if (inserted) order.push_back(e);
                ++*count;
            }
        }
        std::vector<EdgeKey> boundary;
        for (EdgeKey e : order)
            if (*uses.find(pairKey(e.a, e.b)) == 1 && e.a >= 0 && size_t(e.b) < vertexCount) boundary.push_back(e);
        if (boundary.empty()) break;

        std::vector<VertexIndex> candidates;
        candidates.reserve(boundary.size() * 2);
        for (EdgeKey e : boundary) {
            candidates.push_back(e.a);
            candidates.push_back(e.b);
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](VertexIndex u, VertexIndex v) { return p[size_t(u)].x < p[size_t(v)].x; });

        std::vector<Record> records;
        for (EdgeKey e : boundary) {
            const Vec3d a(p[size_t(e.a)]), b(p[size_t(e.b)]);
            const Vec3d d = b - a;
            const double len2 = dot(d, d);
            if (len2 <= 1e-12) continue;
            const double lo = std::min(a.x, b.x) - 0.001, hi = std::max(a.x, b.x) + 0.001;
            auto it = std::lower_bound(candidates.begin(), candidates.end(), lo,
                                       [&](VertexIndex v, double x) { return double(p[size_t(v)].x) < x; });
            for (; it != candidates.end() && double(p[size_t(*it)].x) <= hi; ++it) {
                const Vec3d v(p[size_t(*it)]);
                const double t = dot(v - a, d) / len2;
                if (!(t > 1e-4 && t < 0.9999)) continue;
                const Vec3d off = a + d * t - v;
                if (dot(off, off) <= 1e-6) records.push_back({pairKey(e.a, e.b), t, *it});
            }
        }
        if (records.empty()) break;
        std::sort(records.begin(), records.end(), [](const Record& x, const Record& y) {
            return x.edge != y.edge ? x.edge < y.edge : x.t != y.t ? x.t < y.t : x.v < y.v;
        });
        FlatMap<uint64_t, std::pair<uint32_t, uint32_t>> ranges(records.size());
        for (size_t r = 0; r < records.size(); ++r) {
            auto [range, inserted] = ranges.insert(records[r].edge, {uint32_t(r), uint32_t(r)});
            range->second = uint32_t(r + 1);
        }

        Faces grown;
        grown.offsets.reserve(faces.offsets.size());
        grown.corners.reserve(faces.corners.size() + records.size() * 2);
        std::vector<VertexIndex> face;
        for (size_t i = 0; i < faces.size(); ++i) {
            const auto f = faces[i];
            face.clear();
            bool inserted = false;
            for (size_t k = 0; k < f.size(); ++k) {
                const VertexIndex u = f[k], w = f[(k + 1) % f.size()];
                face.push_back(u);
                const EdgeKey e(u, w);
                const auto* range = ranges.find(pairKey(e.a, e.b));
                if (!range) continue;
                inserted = true;
                if (u < w)
                    for (uint32_t r = range->first; r < range->second; ++r) face.push_back(records[r].v);
                else
                    for (uint32_t r = range->second; r-- > range->first;) face.push_back(records[r].v);
            }
            if (inserted) rotateForFanQuality(face, p);
            grown.append(face);
        }
        faces = std::move(grown);
        changedAny = true;
    }
    Mesh result = changedAny ? Mesh(p, faces.toFaceList(), mesh.smoothShading()) : mesh;
    return triangulate ? triangulated(result) : result;
}

Mesh triangulated(const Mesh& mesh) {
    return Mesh::fromTriangles(mesh.positions(), mesh.fanTriangles(), mesh.smoothShading());
}

bool isClosed(const Mesh& mesh) {
    FlatMap<uint64_t, int32_t> uses(mesh.faces().cornerCount());
    for (Face f : mesh.faces())
        for (size_t k = 0; k < f.size(); ++k) {
            const EdgeKey e(f[k], f[(k + 1) % f.size()]);
            ++uses[pairKey(e.a, e.b)];
        }
    if (uses.size() == 0) return false;
    bool closed = true;
    uses.forEach([&](uint64_t, int32_t count) { closed = closed && count == 2; });
    return closed;
}

bool hasPairedEdges(const Mesh& mesh) {
    if (mesh.faceCount() == 0) return false;
    FlatMap<uint64_t, int32_t> directed(mesh.faces().cornerCount());
    for (Face f : mesh.faces()) {
        if (f.size() < 3) return false;
        for (size_t k = 0; k < f.size(); ++k)
            if (!directed.insert(pairKey(f[k], f[(k + 1) % f.size()]), 1).second) return false;
    }
    for (Face f : mesh.faces())
        for (size_t k = 0; k < f.size(); ++k)
            if (!directed.contains(pairKey(f[(k + 1) % f.size()], f[k]))) return false;
    return true;
}

}  // namespace glyptane::meshrepair
