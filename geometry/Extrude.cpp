/*
 * Grows new geometry from faces, edges or vertices by copying vertices and joining the old and new
 * positions with quads. Face extrusion groups the chosen faces into regions with a union-find over
 * shared edges, gives each region an offset, maps old corners to moved ones and emits caps and
 * walls. Edge extrusion copies each end once and adds one quad per edge. The command on top
 * resolves selection and direction, checks the corners before anything indexes by them, calls
 * these two, and derives the new selection from the fact that new vertices are appended after the
 * old ones.
 */
#include "geometry/Extrude.h"

#include <cmath>
#include <map>
#include <numeric>

#include "geometry/EdgeTable.h"

namespace glyptane {

namespace {

constexpr Vec3d kUp{0, 0, 1};

// Vectors no longer than 1e-12 yield the fallback instead of a division by almost zero. A NaN
// length fails the comparison and yields it too.
Vec3d normalizedOr(Vec3d v, Vec3d fallback) {
    const double l = length(v);
    return l > 1e-12 ? v / l : fallback;
}

// The sum is made in double and rounded to float once.
Vec3 moved(Vec3 p, Vec3d by) { return (Vec3d(p) + by).toFloat(); }

// Finds the representative of i and shortens the path on the way by pointing visited slots at
// their grandparents: the chain 3, 2, 1, 0 becomes 3, 1, 0 after a lookup of 3.
uint32_t findRoot(std::vector<uint32_t>& parent, uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

}  // namespace

// Works on slots, meaning positions in `faces`, not on face indices. Faces are indexed without
// checks, and a face listed twice would count its border edges twice and so lose its walls, hence
// the need for a usable list without duplicates.
Mesh extrudeFaces(const Mesh& mesh, std::span<const uint32_t> faces, double distance) {
    if (faces.empty() || !std::isfinite(distance)) return mesh;
    const size_t vertexCount = mesh.vertexCount();
    const std::vector<Vec3>& original = mesh.positions();

    // Edge uses within the set, and regions: faces joined through an edge they share.
    EdgeTable edges(faces.size() * 2);
    std::vector<uint32_t> uses, firstFace;  // by edge id; firstFace is a slot in `faces`
    std::vector<uint32_t> parent(faces.size());
    std::iota(parent.begin(), parent.end(), 0u);
    std::vector<uint8_t> inSet(mesh.faceCount(), 0);
    // the corners of the set's faces slot by slot, and the id of the edge leaving each
    std::vector<uint32_t> slotStart(faces.size() + 1, 0);
    // Running sum of corner counts: a triangle followed by a quad gives 0, 3, 7.
    for (uint32_t i = 0; i < faces.size(); ++i) slotStart[i + 1] = slotStart[i] + uint32_t(mesh.face(faces[i]).size());
    std::vector<uint32_t> cornerEdge(slotStart.back());
    for (uint32_t i = 0; i < faces.size(); ++i) {
        inSet[faces[i]] = 1;
        Face face = mesh.face(faces[i]);
        for (size_t k = 0; k < face.size(); ++k) {
            bool isNew = false;
            const uint32_t id = edges.insert(EdgeKey(face[k], face[(k + 1) % face.size()]), isNew);
            cornerEdge[slotStart[i] + k] = id;
            // Ids are dense and start at 0, so a new id equals the current length of both lists
            // and the pushed entries land at that index.
            if (isNew) {
                uses.push_back(0);
                firstFace.push_back(i);
            } else {
                // Joining each later face to the first one on the edge is enough to link all faces
                // along it, even when there are more than two. The smaller root wins, so a
                // region's root is its lowest slot.
                const uint32_t r1 = findRoot(parent, i), r2 = findRoot(parent, firstFace[id]);
                if (r1 != r2) parent[std::max(r1, r2)] = std::min(r1, r2);
            }
            ++uses[id];
        }
    }

    // Region offsets, by root slot.
    std::vector<Vec3d> regionNormal(faces.size());
    std::vector<uint32_t> region(faces.size());
    // Roots are final only once every edge has been seen, so normals are summed in a separate
    // pass. Only root slots of regionNormal and regionOffset carry values that are used.
    for (uint32_t i = 0; i < faces.size(); ++i) {
        region[i] = findRoot(parent, i);
        regionNormal[region[i]] += mesh.faceNewellNormal(faces[i]);
    }
    std::vector<Vec3d> regionOffset(faces.size());
    for (uint32_t i = 0; i < faces.size(); ++i)
        if (region[i] == i) regionOffset[i] = normalizedOr(regionNormal[i], kUp) * distance;

    // Shared vertices: used outside the set, or on the set's border.
    std::vector<uint8_t> shared(vertexCount, 0);
    for (size_t f = 0; f < mesh.faceCount(); ++f)
        if (!inSet[f])
            for (VertexIndex v : mesh.face(f))
                if (v >= 0 && size_t(v) < vertexCount) shared[size_t(v)] = 1;
    // Needed for open borders, where no outside face marks the vertices. A lone quad gets all four
    // corners marked here, so the result has 8 vertices and 5 faces: the cap and four walls.
    for (uint32_t i = 0; i < faces.size(); ++i) {
        Face face = mesh.face(faces[i]);
        for (size_t k = 0; k < face.size(); ++k)
            if (uses[cornerEdge[slotStart[i] + k]] == 1)
                shared[size_t(face[k])] = shared[size_t(face[(k + 1) % face.size()])] = 1;
    }

    // The map from old to new corners, per region for shared vertices.
    std::vector<Vec3> positions = original;
    std::vector<VertexIndex> mapped(vertexCount, -1);
    std::vector<uint32_t> mappedRegion(vertexCount, 0);
    std::map<std::pair<VertexIndex, uint32_t>, VertexIndex> otherRegion;  // a corner shared by two regions
    // Returns the moved vertex for old vertex v in region r, creating it on the first request. The
    // first region to ask owns the entry in `mapped`; any later region gets its own copy through
    // otherRegion. Two quads touching only at one corner thus end with two copies of it, each
    // moved by its own region's offset.
    auto map = [&](VertexIndex v, uint32_t r) -> VertexIndex {
        const auto slot = size_t(v);
        if (mapped[slot] < 0) {
            mappedRegion[slot] = r;
            if (shared[slot]) {
                mapped[slot] = VertexIndex(positions.size());
                positions.push_back(moved(original[slot], regionOffset[r]));
            } else {
                mapped[slot] = v;
                // Offsets are added to `original`, not to `positions`, so a vertex is never
                // displaced twice.
                positions[slot] = moved(original[slot], regionOffset[r]);
            }
            return mapped[slot];
        }
        if (mappedRegion[slot] == r) return mapped[slot];
        // The candidate index is the current length of `positions`, so the push must follow at
        // once, and only when the key was new.
        auto [it, isNew] = otherRegion.try_emplace({v, r}, VertexIndex(positions.size()));
        if (isNew) positions.push_back(moved(original[slot], regionOffset[r]));
        return it->second;
    };

    FaceList result;
    // The number of distinct edges is an upper bound for the number of walls, each having four
    // corners.
    result.reserve(mesh.faceCount() + edges.size(), mesh.faces().cornerCount() + edges.size() * 4);
    std::vector<std::array<VertexIndex, 4>> walls;
    std::vector<int32_t> slotOfFace(mesh.faceCount(), -1);
    for (uint32_t i = 0; i < faces.size(); ++i) slotOfFace[faces[i]] = int32_t(i);
    // caps, in place (visiting the set in ascending order decides which region copies a vertex first),
    // slot by slot in one flat list
    std::vector<VertexIndex> caps(slotStart.back());
    for (uint32_t i = 0; i < faces.size(); ++i) {
        Face face = mesh.face(faces[i]);
        VertexIndex* cap = caps.data() + slotStart[i];
        for (size_t k = 0; k < face.size(); ++k) cap[k] = map(face[k], region[i]);
        for (size_t k = 0; k < face.size(); ++k) {
            const VertexIndex a = face[k], b = face[(k + 1) % face.size()];
            // An edge used once in the set is a border. The wall runs a to b like the old face
            // did, so a neighbour running b to a still meets it in the opposite direction, and its
            // far side runs against the cap. Both ends were mapped by the loop above, so these
            // calls only look up.
            if (uses[cornerEdge[slotStart[i] + k]] == 1) walls.push_back({a, b, map(b, region[i]), map(a, region[i])});
        }
    }
    // Caps take the place of their old faces and walls wait until the end, which keeps every
    // existing face index valid.
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        if (const int32_t slot = slotOfFace[f]; slot >= 0) {
            result.push_back(
                Face(caps.data() + slotStart[size_t(slot)], slotStart[size_t(slot) + 1] - slotStart[size_t(slot)]));
        } else {
            result.push_back(mesh.face(f));
        }
    }
    for (const auto& wall : walls) result.push_back(Face(wall.data(), wall.size()));
    return Mesh(std::move(positions), std::move(result), mesh.smoothShading());
}

EdgeExtrusion extrudeEdges(const Mesh& mesh, const std::set<EdgeKey>& edges, Vec3d offset) {
    const auto vertexCount = int64_t(mesh.vertexCount());
    std::vector<EdgeKey> kept;
    // Testing one bound per end relies on EdgeKey holding its smaller index in a.
    for (EdgeKey e : edges)
        if (e.a >= 0 && e.b < vertexCount && e.a != e.b) kept.push_back(e);
    if (kept.empty() || !std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z))
        return {mesh, {}};

    // Which directions of each edge the faces run.
    EdgeTable table(kept.size());
    for (EdgeKey e : kept) {
        bool isNew = false;
        table.insert(e, isNew);
    }
    // Indexed by table id. An edge between two consistently wound faces gets both flags, a border
    // edge only one.
    std::vector<uint8_t> forward(kept.size(), 0), backward(kept.size(), 0);
    for (Face face : mesh.faces())
        for (size_t k = 0; k < face.size(); ++k) {
            const VertexIndex v = face[k], w = face[(k + 1) % face.size()];
            const uint32_t id = table.find(EdgeKey(v, w));
            if (id == EdgeTable::kNone) continue;
            (v < w ? forward : backward)[id] = 1;
        }

    std::vector<Vec3> positions = mesh.positions();
    std::vector<VertexIndex> copy(size_t(vertexCount), -1);
    // Ends are copied on first use and shared afterwards: the chain 0-1, 1-2 makes three copies,
    // and its two quads meet along the line from 1 to its copy.
    auto copyOf = [&](VertexIndex v) {
        if (copy[size_t(v)] < 0) {
            copy[size_t(v)] = VertexIndex(positions.size());
            positions.push_back(moved(mesh.positions()[size_t(v)], offset));
        }
        return copy[size_t(v)];
    };
    FaceList faces = mesh.faces();
    EdgeExtrusion result{Mesh(), {}};
    for (size_t i = 0; i < kept.size(); ++i) {
        const EdgeKey e = kept[i];
        const uint32_t id = table.find(e);
        const VertexIndex ca = copyOf(e.a), cb = copyOf(e.b);
        // The length before the push is the index the new quad will have.
        result.walls.push_back(uint32_t(faces.size()));
        // The quad must run against the face beside it. If that face runs 2 to 5, the quad is 5,
        // 2, copy of 2, copy of 5. With faces on both sides, or none, there is no single direction
        // to oppose and the quad runs from a to b.
        if (forward[id] && !backward[id]) faces.push_back({e.b, e.a, ca, cb});
        else faces.push_back({e.a, e.b, cb, ca});
    }
    result.mesh = Mesh(std::move(positions), std::move(faces), mesh.smoothShading());
    return result;
}

Refusable<ElementEdit> extrudeElements(const Mesh& mesh, const MeshSelection& selection, ElementMode mode,
                                       float offset, std::optional<Vec3> direction) {
    if (!std::isfinite(offset)) return Refusal{"That distance isn't a valid number."};
    std::optional<Vec3d> unit;
    // The direction is reduced to unit length so that `offset` alone sets the distance; one that
    // is unusable leaves `unit` empty and the mode picks its own.
    if (direction && isFinite(*direction)) {
        const Vec3d d(*direction);
        if (length(d) > 1e-12) unit = d / length(d);
    }
    // The steps below index per-vertex arrays by face corners without testing them, so broken
    // meshes have to be turned away first.
    if (!cornersInRange(mesh)) return Refusal{kBrokenMesh};

    switch (mode) {
        case ElementMode::face: {
            const std::set<int32_t> chosen = selection.selectedFaces(mesh);
            const std::vector<uint32_t> faces = usableFaces(mesh, chosen);
            if (faces.empty()) return Refusal::emptySelection();
            MeshSelection left;
            for (uint32_t f : faces) left.faces.insert(left.faces.end(), int32_t(f));
            if (!unit) return ElementEdit{extrudeFaces(mesh, faces, offset), std::move(left)};
            // A distance of 0 still builds the copies and walls, with caps lying on their old
            // places. This way all regions can then move along the one given direction instead of
            // along their own normals.
            Mesh extruded = extrudeFaces(mesh, faces, 0);
            // Flags let a vertex used by several caps move only once.
            std::vector<uint8_t> moving(extruded.vertexCount(), 0);
            for (uint32_t f : faces)
                for (VertexIndex v : extruded.face(f)) moving[size_t(v)] = 1;
            std::vector<Vec3> positions = extruded.positions();
            for (size_t v = 0; v < positions.size(); ++v)
                if (moving[v]) positions[v] = moved(positions[v], *unit * double(offset));
            return ElementEdit{extruded.withPositions(std::move(positions)), std::move(left)};
        }
        case ElementMode::edge: {
            const std::set<EdgeKey> edges = selection.selectedEdges(mesh);
            if (edges.empty()) return Refusal::emptySelection();
            Vec3d along;
            if (unit) {
                along = *unit;
            } else {
                // the faces beside the edges, each once, in face order: a face is beside when two of its
                // consecutive corners are the ends of one of the edges
                std::vector<uint8_t> isEnd(mesh.vertexCount(), 0);
                for (EdgeKey e : edges) isEnd[size_t(e.a)] = isEnd[size_t(e.b)] = 1;
                Vec3d sum;
                for (size_t f = 0; f < mesh.faceCount(); ++f) {
                    const Face face = mesh.face(f);
                    for (size_t k = 0; k < face.size(); ++k) {
                        const VertexIndex a = face[k], b = face[k + 1 < face.size() ? k + 1 : 0];
                        if (isEnd[size_t(a)] && isEnd[size_t(b)] && edges.count(EdgeKey(a, b))) {
                            sum += Vec3d(mesh.faceNormal(f));
                            // Leaving the loop counts a face once even when several of its edges
                            // are selected.
                            break;
                        }
                    }
                }
                along = normalizedOr(sum, kUp);
            }
            EdgeExtrusion extruded = extrudeEdges(mesh, edges, along * double(offset));
            MeshSelection left;
            const auto oldCount = VertexIndex(mesh.vertexCount());
            for (uint32_t f : extruded.walls) {
                Face face = extruded.mesh.face(f);
                for (size_t k = 0; k < face.size(); ++k) {
                    const VertexIndex a = face[k], b = face[(k + 1) % face.size()];
                    // Only the far side of a wall has two new ends. With 8 old vertices, wall 2,
                    // 3, 9, 8 contributes edge 8-9 and nothing else.
                    if (a >= oldCount && b >= oldCount) left.edges.insert(EdgeKey(a, b));
                }
            }
            return ElementEdit{std::move(extruded.mesh), std::move(left)};
        }
        case ElementMode::vertex: {
            const std::set<VertexIndex> vertices = selection.affectedVertices(mesh);
            if (vertices.empty()) return Refusal::emptySelection();
            Vec3d along;
            if (unit) {
                along = *unit;
            } else {
                const std::vector<Vec3> normals = mesh.vertexNormals();
                Vec3d sum;
                for (VertexIndex v : vertices) sum += Vec3d(normals[size_t(v)]);
                along = normalizedOr(sum, kUp);
            }
            // Neighbouring faces report the same edge, and the set keeps it once. Edges with equal
            // ends are left out, so such a vertex can still get its loose copy below.
            std::set<EdgeKey> edges;
            for (size_t f = 0; f < mesh.faceCount(); ++f)
                for (EdgeKey e : mesh.faceEdges(f))
                    if (e.a != e.b && vertices.count(e.a) && vertices.count(e.b)) edges.insert(e);
            Mesh result = edges.empty() ? mesh : extrudeEdges(mesh, edges, along * double(offset)).mesh;
            std::set<VertexIndex> endpoints;
            for (EdgeKey e : edges) endpoints.insert({e.a, e.b});
            // Starting from the extruded positions puts the loose copies after those made for
            // edges. In a mesh of 8 vertices, selecting edge 0-1 and an unconnected vertex 2 gives
            // copies 8 and 9 for the edge and 10 for vertex 2.
            std::vector<Vec3> positions = result.positions();
            for (VertexIndex v : vertices)
                if (!endpoints.count(v)) positions.push_back(moved(mesh.positions()[size_t(v)], along * double(offset)));
            MeshSelection left;
            // Everything from the old vertex count onwards is new, so the selection is that whole
            // range, here 8 to 10.
            for (auto v = VertexIndex(mesh.vertexCount()); size_t(v) < positions.size(); ++v)
                left.vertices.insert(left.vertices.end(), v);
            return ElementEdit{result.withPositions(std::move(positions)), std::move(left)};
        }
    }
    return Refusal::emptySelection();
}

}  // namespace glyptane
