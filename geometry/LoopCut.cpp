#include "geometry/LoopCut.h"

#include <algorithm>
#include <unordered_map>

#include "geometry/MeshSplit.h"

namespace glyptane {

namespace {

constexpr const char* kNoRing = "Loop cuts need a ring of four-sided faces. Try another edge.";

struct RingFace {
    uint32_t face;
    int entry;  // the corner k whose edge (ck, ck+1) the walk entered by
};

// The corner k of a quad whose edge (ck, ck+1) is the undirected edge, or -1.
int edgeCorner(Face face, EdgeKey edge) {
    for (size_t k = 0; k < face.size(); ++k)
        if (EdgeKey(face[k], face[(k + 1) % face.size()]) == edge) return int(k);
    return -1;
}

// The corners of every vertex, and the face of every corner: the few linear passes a ring walk needs to
// find the faces of an edge, where a table of all the mesh's edges would cost many times the walk and
// the cut together. The corners must all be in range.
class CornerIndex {
public:
    explicit CornerIndex(const Mesh& mesh) : mesh_(mesh) {
        const std::vector<uint32_t>& offsets = mesh.faces().offsets();
        const std::vector<VertexIndex>& indices = mesh.faces().indices();
        const size_t vertexCount = mesh.vertexCount();
        start_.assign(vertexCount + 1, 0);
        for (VertexIndex v : indices) ++start_[size_t(v) + 1];
        for (size_t v = 0; v < vertexCount; ++v) start_[v + 1] += start_[v];
        corners_.resize(indices.size());
        faceOf_.resize(indices.size());
        std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
        for (uint32_t f = 0; f + 1 < offsets.size(); ++f)
            for (uint32_t c = offsets[f]; c < offsets[f + 1]; ++c) {
                corners_[fill[size_t(indices[c])]++] = c;
                faceOf_[c] = f;
            }
    }

    // The faces using the edge, once per use, in face order (as the corners running along it come).
    void edgeFaces(EdgeKey edge, std::vector<uint32_t>& out) const {
        out.clear();
        if (edge.a < 0 || edge.a == edge.b || size_t(edge.b) >= mesh_.vertexCount()) return;
        const std::vector<uint32_t>& offsets = mesh_.faces().offsets();
        const std::vector<VertexIndex>& indices = mesh_.faces().indices();
        // every corner running along the edge starts at one end: at a (a -> b) or just before a (b -> a)
        found_.clear();
        for (uint32_t i = start_[size_t(edge.a)]; i < start_[size_t(edge.a) + 1]; ++i) {
            const uint32_t c = corners_[i], f = faceOf_[c];
            const uint32_t begin = offsets[f], end = offsets[f + 1];
            const uint32_t next = c + 1 == end ? begin : c + 1, previous = c == begin ? end - 1 : c - 1;
            if (indices[next] == edge.b && next != c) found_.push_back(c);
            if (indices[previous] == edge.b && previous != c) found_.push_back(previous);
        }
        std::sort(found_.begin(), found_.end());
        found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
        for (uint32_t c : found_) out.push_back(faceOf_[c]);
    }

private:
    const Mesh& mesh_;
    std::vector<uint32_t> start_;    // by vertex: its first entry in corners_
    std::vector<uint32_t> corners_;  // corner indices, by vertex, ascending
    std::vector<uint32_t> faceOf_;   // by corner
    mutable std::vector<uint32_t> found_;
};

}  // namespace

Refusable<ElementEdit> loopCut(const Mesh& mesh, EdgeKey edge, int64_t cuts) {
    if (cuts < 1) return Refusal{"Add at least one cut."};
    const int count = int(std::min<int64_t>(cuts, 64));
    if (!cornersInRange(mesh)) return Refusal{kBrokenMesh};
    if (edge.a < 0 || edge.a == edge.b || edge.b >= int64_t(mesh.vertexCount())) return Refusal{kNoRing};
    const CornerIndex index(mesh);
    std::vector<uint32_t> startFaces, beside;
    index.edgeFaces(edge, startFaces);
    if (startFaces.empty()) return Refusal{kNoRing};

    std::vector<uint8_t> visited(mesh.faceCount(), 0);
    bool closed = false;
    auto walk = [&](uint32_t face, std::vector<RingFace>& ring) {
        EdgeKey entry = edge;
        while (true) {
            Face quad = mesh.face(face);
            if (quad.size() != 4) return;
            const int k = edgeCorner(quad, entry);
            if (k < 0) return;
            visited[face] = 1;
            ring.push_back({face, k});
            const EdgeKey exit(quad[size_t(k + 2) % 4], quad[size_t(k + 3) % 4]);
            if (exit == edge) {
                closed = true;
                return;
            }
            index.edgeFaces(exit, beside);
            if (beside.size() != 2) return;
            const uint32_t next = beside[0] == face ? beside[1] : beside[0];
            if (visited[next]) return;
            face = next;
            entry = exit;
        }
    };
    std::vector<RingFace> ring, back;
    walk(startFaces[0], ring);
    if (!closed && startFaces.size() > 1 && !visited[startFaces[1]]) walk(startFaces[1], back);
    if (ring.empty() && back.empty()) return Refusal{kNoRing};
    std::reverse(back.begin(), back.end());
    ring.insert(ring.begin(), back.begin(), back.end());

    // The cut points of every rung, stored from its smaller end to its larger one.
    std::vector<Vec3> positions = mesh.positions();
    std::unordered_map<EdgeKey, VertexIndex, EdgeKeyHash> rungPoints;  // rung -> its first point
    auto addRung = [&](EdgeKey rung) {
        auto [it, isNew] = rungPoints.try_emplace(rung, VertexIndex(positions.size()));
        if (!isNew) return;
        const Vec3d a(positions[size_t(rung.a)]), d = Vec3d(positions[size_t(rung.b)]) - a;
        for (int k = 1; k <= count; ++k) positions.push_back((a + d * (double(k) / (count + 1))).toFloat());
    };
    std::vector<int32_t> ringSlot(mesh.faceCount(), -1);
    for (size_t i = 0; i < ring.size(); ++i) ringSlot[ring[i].face] = int32_t(i);
    std::vector<uint8_t> besideRung(mesh.faceCount(), 0);  // faces outside the ring that share a rung
    for (const RingFace& r : ring) {
        Face quad = mesh.face(r.face);
        const auto k = size_t(r.entry);
        addRung(EdgeKey(quad[k], quad[(k + 1) % 4]));
        addRung(EdgeKey(quad[(k + 2) % 4], quad[(k + 3) % 4]));
        for (size_t corner : {k, (k + 2) % 4}) {
            index.edgeFaces(EdgeKey(quad[corner], quad[(corner + 1) % 4]), beside);
            for (uint32_t f : beside)
                if (ringSlot[f] < 0) besideRung[f] = 1;
        }
    }
    // The points of a rung in order from x to y, with both ends.
    auto row = [&](VertexIndex x, VertexIndex y, std::vector<VertexIndex>& out) {
        out.clear();
        const VertexIndex first = rungPoints.at(EdgeKey(x, y));
        out.push_back(x);
        for (int k = 0; k < count; ++k) out.push_back(x < y ? first + k : first + count - 1 - k);
        out.push_back(y);
    };

    // A face with the points of every rung among its edges inserted, rotated for a good fan; false when
    // none of its edges is a rung. Faces beside the ends of an open ring need this, and so do the outer
    // pieces of a ring quad whose side edge is a rung of another ring quad (a ring that runs into itself).
    std::vector<VertexIndex> a, b, corners, rung;
    auto withRungPoints = [&](Face face, std::vector<VertexIndex>& out) {
        out.clear();
        bool inserted = false;
        for (size_t k = 0; k < face.size(); ++k) {
            const VertexIndex x = face[k], y = face[(k + 1) % face.size()];
            out.push_back(x);
            if (!rungPoints.count(EdgeKey(x, y))) continue;
            row(x, y, rung);
            out.insert(out.end(), rung.begin() + 1, rung.end() - 1);
            inserted = true;
        }
        if (inserted) out = fanQualityRotation(Face(out.data(), out.size()), positions);
        return inserted;
    };
    auto sideIsRung = [&](VertexIndex x, VertexIndex y) { return rungPoints.count(EdgeKey(x, y)) > 0; };

    FaceList faces;
    faces.reserve(mesh.faceCount() + ring.size() * size_t(count), mesh.faces().cornerCount() + ring.size() * size_t(count) * 4);
    std::vector<std::vector<VertexIndex>> appended(ring.size() * size_t(count));  // by ring slot
    MeshSelection left;
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        Face face = mesh.face(f);
        if (ringSlot[f] >= 0) {
            const auto k = size_t(ring[size_t(ringSlot[f])].entry);
            row(face[k], face[(k + 1) % 4], a);
            row(face[(k + 3) % 4], face[(k + 2) % 4], b);
            const bool firstSide = sideIsRung(b[0], a[0]), lastSide = sideIsRung(a.back(), b.back());
            const VertexIndex first[4] = {a[0], a[1], b[1], b[0]};
            if (firstSide && withRungPoints(Face(first, 4), corners))
                faces.push_back(Face(corners.data(), corners.size()));
            else
                faces.push_back(Face(first, 4));
            auto* out = appended.data() + size_t(ringSlot[f]) * size_t(count);
            for (size_t j = 1; j <= size_t(count); ++j, ++out) {
                const VertexIndex piece[4] = {a[j], a[j + 1], b[j + 1], b[j]};
                if (j == size_t(count) && lastSide && withRungPoints(Face(piece, 4), corners))
                    *out = corners;
                else
                    out->assign(piece, piece + 4);
                left.edges.insert(EdgeKey(a[j], b[j]));
            }
            continue;
        }
        if (besideRung[f] && withRungPoints(face, corners))
            faces.push_back(Face(corners.data(), corners.size()));
        else
            faces.push_back(face);
    }
    for (const std::vector<VertexIndex>& piece : appended) faces.push_back(Face(piece.data(), piece.size()));
    return ElementEdit{Mesh(std::move(positions), std::move(faces), mesh.smoothShading()), std::move(left)};
}

}  // namespace glyptane
