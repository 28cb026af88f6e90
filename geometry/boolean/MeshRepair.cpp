/*
 * Repairs and checks whole meshes by rewriting or walking their face lists. Faces are held as flat
 * offset and corner arrays, tidied, tested for degeneracy and, where edges were left open, given
 * the vertices that lie on those edges. The face rewriting here keeps the position array as it is,
 * so vertex indices stay valid from one step to the next. Edge questions are answered by walking
 * each face cyclically and counting its edges in a FlatMap. The closedness and soundness checks
 * change nothing and stop at the first violation where they can.
 */
#include "geometry/boolean/MeshRepair.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>

#include "geometry/MeshMerge.h"
#include "geometry/MeshSplit.h"
#include "geometry/boolean/FlatMap.h"

namespace glyptane::meshrepair {

namespace {

// Faces in one flat array while they are being rewritten.
struct Faces {
    // Face i occupies corners offsets[i] up to offsets[i + 1], so there is one more offset than
    // faces. The last offset equals corners.size() between calls; push and truncateLast keep both
    // in step.
    std::vector<uint32_t> offsets{0};
    std::vector<VertexIndex> corners;

    size_t size() const { return offsets.size() - 1; }
    std::span<VertexIndex> operator[](size_t i) { return {corners.data() + offsets[i], offsets[i + 1] - offsets[i]}; }
    std::span<const VertexIndex> operator[](size_t i) const {
        return {corners.data() + offsets[i], offsets[i + 1] - offsets[i]};
    }
    // Opens an empty face at the end, which push then extends by moving the last offset.
    void begin() { offsets.push_back(offsets.back()); }
    void push(VertexIndex v) {
        corners.push_back(v);
        ++offsets.back();
    }
    std::span<VertexIndex> last() { return (*this)[size() - 1]; }
    // Shortens the face begun last to n corners (n = 0 drops it).
    void truncateLast(size_t n) {
        // Removing the last offset leaves the start of the dropped face at the back, and the
        // resize below cuts its corners. With offsets 0, 4, 7 and n = 0, the offsets become 0, 4
        // and four corners stay.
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

// Removes consecutive repeats (including repeats of the first corner at the end); the new length.
size_t removeConsecutiveRepeats(std::span<VertexIndex> c) {
    // Compacts in place: 5, 5, 7, 9, 5 first becomes 5, 7, 9, 5, then the closing 5 goes and the
    // result is 3. Corners beyond the returned length are leftovers, which the caller must cut
    // off.
    size_t out = 0;
    for (size_t i = 0; i < c.size(); ++i)
        if (out == 0 || c[out - 1] != c[i]) c[out++] = c[i];
    while (out > 1 && c[out - 1] == c[0]) --out;
    return out;
}

bool hasRepeatedIndex(std::span<const VertexIndex> c) {
    // Short faces are compared pair by pair, which avoids allocating and sorting a copy.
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

// Newell's sum over the edges: the vector's length is twice the polygon's area, also for faces
// that are not quite planar. The indices must be in range, since p is read unchecked.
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
        // Each face is copied to the end of out and edited there, so a rejected face is undone by
        // truncating.
        out.append(in[i]);
        const size_t before = in[i].size();
        const size_t n = removeConsecutiveRepeats(out.last());
        if (n != before) changed = true;
        out.truncateLast(n);
        // The empty face is already gone; truncating to zero once more would remove the face
        // before it.
        if (n == 0) continue;
        if (n < 3 || hasRepeatedIndex(out.last()) || !inRange(out.last(), vertexCount)) {
            out.truncateLast(0);
            changed = true;
        }
    }
    return out;
}

}  // namespace

Mesh weldByDistance(const Mesh& mesh, double distance) {
    std::vector<VertexIndex> all(mesh.vertexCount());
    // Every vertex takes part in the clustering, not just those on a boundary.
    std::iota(all.begin(), all.end(), 0);
    return weldAndClean(mesh, distanceClusters(mesh.positions(), all, distance));
}

Mesh faceClean(const Mesh& mesh) {
    const auto& p = mesh.positions();
    bool changed = false;
    // Tidying comes first because isDegenerateFace reads positions without checking the indices.
    Faces tidy = tidyFaces(Faces::of(mesh), p.size(), changed);

    bool droppedDegenerate = false;
    Faces kept;
    kept.offsets.reserve(tidy.offsets.size());
    kept.corners.reserve(tidy.corners.size());
    for (size_t i = 0; i < tidy.size(); ++i) {
        const auto f = tidy[i];
        if (isDegenerateFace(Face(f.data(), f.size()), p)) {
            droppedDegenerate = true;
            continue;
        }
        kept.append(f);
    }
    if (!droppedDegenerate) {
        // Nothing was altered, so the input is returned without rebuilding it.
        if (!changed) return mesh;
        return Mesh(p, kept.toFaceList(), mesh.smoothShading());
    }
    // a dropped sliver leaves a crack along its long edge: close it, then tidy again
    Mesh repaired = repairTJunctions(Mesh(p, kept.toFaceList(), mesh.smoothShading()), false);
    // The mesh is rebuilt in any case here, so it does not matter whether the second tidying
    // changed something.
    bool ignored = false;
    return Mesh(p, tidyFaces(Faces::of(repaired), p.size(), ignored).toFaceList(), mesh.smoothShading());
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
    // Inserting vertices replaces an edge by shorter ones, which may have open edges of their own,
    // so the search is repeated. It ends early once no edge is open or no vertex lies on one.
    for (int pass = 0; pass < 3; ++pass) {
        // edges used by exactly one face (a face counts once per use), in first-seen order
        FlatMap<uint64_t, int32_t> uses(faces.corners.size());
        // Keeps the boundary list independent of FlatMap's slot order.
        std::vector<EdgeKey> order;
        for (size_t i = 0; i < faces.size(); ++i) {
            const auto f = faces[i];
            for (size_t k = 0; k < f.size(); ++k) {
                const EdgeKey e(f[k], f[(k + 1) % f.size()]);
                // A new edge starts at 0 and is counted just below, so the first use and later
                // uses share one path. The pointer is used before the next insert, which might
                // move the table.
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
        // Sorting by index removes duplicates; the stable sort by x then leaves vertices of equal
        // x in index order, so the result is reproducible.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](VertexIndex u, VertexIndex v) { return p[size_t(u)].x < p[size_t(v)].x; });

        std::vector<Record> records;
        for (EdgeKey e : boundary) {
            const Vec3d a(p[size_t(e.a)]), b(p[size_t(e.b)]);
            const Vec3d d = b - a;
            const double len2 = dot(d, d);
            // Edges up to 1e-6 mm long are skipped, which also keeps the division by len2 well
            // away from zero.
            if (len2 <= 1e-12) continue;
            // The window along x is widened by the same 0.001 mm that the distance test below
            // allows, so the binary search loses no vertex that could pass.
            const double lo = std::min(a.x, b.x) - 0.001, hi = std::max(a.x, b.x) + 0.001;
            auto it = std::lower_bound(candidates.begin(), candidates.end(), lo,
                                       [&](VertexIndex v, double x) { return double(p[size_t(v)].x) < x; });
            for (; it != candidates.end() && double(p[size_t(*it)].x) <= hi; ++it) {
                const Vec3d v(p[size_t(*it)]);
                const double t = dot(v - a, d) / len2;
                // Leaves out the edge's own ends, where t is 0 or 1, and vertices close to them:
                // on a 10 mm edge, those within 0.001 mm of an end. Written as a negation so that
                // a NaN is rejected too.
                if (!(t > 1e-4 && t < 0.9999)) continue;
                const Vec3d off = a + d * t - v;
                if (dot(off, off) <= 1e-6) records.push_back({pairKey(e.a, e.b), t, *it});
            }
        }
        if (records.empty()) break;
        // Brings the vertices of one edge together, running from e.a to e.b; the index settles
        // equal t.
        std::sort(records.begin(), records.end(), [](const Record& x, const Record& y) {
            return x.edge != y.edge ? x.edge < y.edge : x.t != y.t ? x.t < y.t : x.v < y.v;
        });
        FlatMap<uint64_t, std::pair<uint32_t, uint32_t>> ranges(records.size());
        for (size_t r = 0; r < records.size(); ++r) {
            // Builds a half-open range per edge: records 4, 5 and 6 of one edge give 4 to 7.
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
                // Records run from e.a to e.b, so this relies on EdgeKey holding the smaller index
                // in a. Faces walking the edge the other way take the records backwards, so both
                // sides receive the same chain in opposite order. For the range 4 to 7 the
                // backward loop visits 6, 5, 4.
                if (u < w)
                    for (uint32_t r = range->first; r < range->second; ++r) face.push_back(records[r].v);
                else
                    for (uint32_t r = range->second; r-- > range->first;) face.push_back(records[r].v);
            }
            // Only faces that gained vertices go through fanQualityRotation; the others are copied
            // unchanged.
            if (inserted) face = fanQualityRotation(Face(face.data(), face.size()), p);
            grown.append(face);
        }
        faces = std::move(grown);
        changedAny = true;
    }
    Mesh result = changedAny ? Mesh(p, faces.toFaceList(), mesh.smoothShading()) : mesh;
    return triangulate ? glyptane::triangulate(result) : result;
}

// Direction is ignored: two faces running along an edge the same way still count as two uses.
// hasPairedEdges is the stricter test.
bool isClosed(const Mesh& mesh) {
    FlatMap<uint64_t, int32_t> uses(mesh.faces().cornerCount());
    for (Face f : mesh.faces())
        for (size_t k = 0; k < f.size(); ++k) {
            const EdgeKey e(f[k], f[(k + 1) % f.size()]);
            ++uses[pairKey(e.a, e.b)];
        }
    if (uses.size() == 0) return false;
    bool closed = true;
    // A plain conjunction over all counts, so the slot order has no influence.
    uses.forEach([&](uint64_t, int32_t count) { closed = closed && count == 2; });
    return closed;
}

// The first loop records every directed edge and refuses a second use; the second looks for each
// reverse. Two loops are needed because the reverse may belong to a later face.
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

bool isDegenerateFace(Face face, const std::vector<Vec3>& positions) {
    // Comparing with the squared longest edge makes the limit relative to size. For a triangle
    // with a longest edge of 10 mm the limit is 1e-4, and since its Newell length is 10 times its
    // height, a height up to 1e-5 mm counts as degenerate.
    double longest2 = 0;
    for (size_t k = 0; k < face.size(); ++k) {
        const Vec3d e = Vec3d(positions[size_t(face[(k + 1) % face.size()])]) - Vec3d(positions[size_t(face[k])]);
        longest2 = std::max(longest2, dot(e, e));
    }
    const double newell = length(newellOf(face, positions));
    return newell < 1e-10 || newell <= 1e-6 * longest2;
}

bool isSoundSolid(const Mesh& mesh) {
    const auto& p = mesh.positions();
    for (Vec3 v : p)
        if (!isFinite(v)) return false;
    for (Face f : mesh.faces()) {
        // The range test has to precede isDegenerateFace, which indexes positions with these
        // corners.
        for (VertexIndex v : f)
            if (v < 0 || size_t(v) >= p.size()) return false;
        if (f.size() < 3 || hasRepeatedIndex(f) || isDegenerateFace(f, p)) return false;
    }
    // Paired edges are tested before the volume because a signed volume means little for an open
    // surface.
    return hasPairedEdges(mesh) && mesh.signedVolume() > 0;
}

}  // namespace glyptane::meshrepair
