/*
 * Shrinks a set of faces within its own outline and fills the gap with quads. The internal routine
 * counts how often the set uses each edge, takes the edges used once as the border, gives each
 * border vertex a moved copy, then points the faces at those copies and appends one quad per
 * border edge. It edits a position array and a face list in place, so both public functions copy
 * these from the mesh first and build a new mesh from the result.
 */
#include "geometry/Inset.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "geometry/EdgeTable.h"

namespace glyptane {

namespace {

Vec3d unit(Vec3d v) { return normalizedOrZero(v); }

// Insets one region of `faces` into positions and out (whose faces are those of the input so far, with
// the same corner counts); ring quads are appended to out.
void insetInto(std::span<const uint32_t> faces, double thickness, std::vector<Vec3>& positions, FaceList& out) {
    const auto& offsets = out.offsets();
    // Reads the list afresh on each call; a returned span holds only until the list is changed by
    // an append.
    auto corners = [&](uint32_t f) { return std::span<const VertexIndex>(out.indices().data() + offsets[f], offsets[f + 1] - offsets[f]); };

    EdgeTable edges(faces.size() * 2);
    std::vector<uint32_t> uses;
    for (uint32_t f : faces) {
        auto face = corners(f);
        for (size_t k = 0; k < face.size(); ++k) {
            bool isNew = false;
            const uint32_t id = edges.insert(EdgeKey(face[k], face[(k + 1) % face.size()]), isNew);
            // The counts rely on new edge ids coming in the order 0, 1, 2 and so on, so that the
            // id indexes uses.
            if (isNew) uses.push_back(0);
            ++uses[id];
        }
    }

    // Border edges (directed as in their face), and each border vertex's neighbours along the border.
    struct Border {
        VertexIndex predecessor = -1, successor = -1, inner = -1;
        Vec3d normal;
        double limit = INFINITY;
    };
    std::vector<std::pair<VertexIndex, VertexIndex>> ring;
    std::vector<VertexIndex> order;  // border vertices as first met
    std::unordered_map<VertexIndex, Border> border;
    for (uint32_t f : faces) {
        auto face = corners(f);
        for (size_t k = 0; k < face.size(); ++k) {
            const VertexIndex a = face[k], b = face[(k + 1) % face.size()];
            // Two quads side by side have 7 edges, of which the shared one counts 2 and is
            // skipped, leaving 6 for the ring.
            if (uses[edges.find(EdgeKey(a, b))] != 1) continue;
            ring.emplace_back(a, b);
            Border& from = border[a];
            if (from.successor < 0) from.successor = b;
            Border& to = border[b];
            if (to.predecessor < 0) to.predecessor = a;
        }
    }
    // A set that closes on itself has no border, so positions and faces stay as they were.
    if (ring.empty()) return;

    // Normals and centroid limits of the border vertices, from the faces of the set that use them.
    for (uint32_t f : faces) {
        auto face = corners(f);
        Vec3d newell, centroid;
        for (size_t k = 0; k < face.size(); ++k) {
            const Vec3d p(positions[size_t(face[k])]), q(positions[size_t(face[(k + 1) % face.size()])]);
            newell += Vec3d((p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x), (p.x - q.x) * (p.y + q.y));
            centroid += p;
        }
        centroid = centroid / double(face.size());
        for (VertexIndex v : face) {
            auto it = border.find(v);
            if (it == border.end()) continue;
            // An infinite limit marks a vertex not met before, so it enters order once. Numbering
            // the new vertices by this list keeps them independent of the hash map's iteration
            // order.
            if (std::isinf(it->second.limit)) order.push_back(v);
            it->second.normal += newell;
            it->second.limit = std::min(it->second.limit, 0.95 * length(Vec3d(positions[size_t(v)]) - centroid));
        }
    }

    for (VertexIndex v : order) {
        Border& b = border[v];
        const double l = length(b.normal);
        const Vec3d normal = l > 1e-12 ? b.normal / l : Vec3d{0, 0, 1};
        const Vec3d p(positions[size_t(v)]);
        // a border that does not close (a non-manifold set) borrows the one neighbour it has
        Vec3d e1 = b.predecessor >= 0 ? unit(p - Vec3d(positions[size_t(b.predecessor)])) : Vec3d{};
        Vec3d e2 = b.successor >= 0 ? unit(Vec3d(positions[size_t(b.successor)]) - p) : e1;
        if (b.predecessor < 0) e1 = e2;
        // Normal cross edge direction points into a counterclockwise face: with normal +z and an
        // edge along +x it gives +y.
        const Vec3d i1 = unit(cross(normal, e1)), i2 = unit(cross(normal, e2));
        Vec3d m = i1 + i2;
        m = length(m) > 1e-12 ? m / length(m) : i1;
        const double s = dot(m, i1);
        // At a square corner s is about 0.707, so a thickness of 1 moves the vertex 1.414 along
        // the diagonal and each edge by exactly 1. The floor of 0.25 caps the move at four times
        // the thickness.
        const double distance = std::min(thickness / std::max(s, 0.25), b.limit);
        b.inner = VertexIndex(positions.size());
        positions.push_back((p + m * distance).toFloat());
    }

    std::vector<VertexIndex>& indices = out.mutableIndices();
    for (uint32_t f : faces)
        for (uint32_t c = offsets[f]; c < offsets[f + 1]; ++c) {
            auto it = border.find(indices[c]);
            if (it != border.end()) indices[c] = it->second.inner;
        }
    // The quad keeps the direction a to b of the old face edge, and its inner side runs against
    // the shrunk face's edge, so windings stay consistent.
    for (auto [a, b] : ring) out.push_back({a, b, border[b].inner, border[a].inner});
}

}  // namespace

Mesh insetRegion(const Mesh& mesh, std::span<const uint32_t> faces, double thickness) {
    if (faces.empty() || !std::isfinite(thickness)) return mesh;
    std::vector<Vec3> positions = mesh.positions();
    FaceList out = mesh.faces();
    insetInto(faces, thickness, positions, out);
    return Mesh(std::move(positions), std::move(out), mesh.smoothShading());
}

Refusable<ElementEdit> insetFaces(const Mesh& mesh, const std::set<int32_t>& faces, float thickness, bool individual) {
    // The finite test is needed because a NaN would pass the comparison with zero.
    if (!std::isfinite(thickness) || thickness <= 0) return Refusal{"Inset thickness must be bigger than zero."};
    const std::vector<uint32_t> usable = usableFaces(mesh, faces);
    if (usable.empty()) return Refusal::emptySelection();
    std::vector<Vec3> positions = mesh.positions();
    FaceList out = mesh.faces();
    if (individual) {
        // Each call rewrites only its own face and appends after the existing ones, so later
        // indices stay valid and neighbours get separate inner vertices.
        for (uint32_t f : usable) insetInto(std::span<const uint32_t>(&f, 1), thickness, positions, out);
    } else {
        insetInto(usable, thickness, positions, out);
    }
    MeshSelection left;
    for (uint32_t f : usable) left.faces.insert(left.faces.end(), int32_t(f));
    return ElementEdit{Mesh(std::move(positions), std::move(out), mesh.smoothShading()), std::move(left)};
}

}  // namespace glyptane
