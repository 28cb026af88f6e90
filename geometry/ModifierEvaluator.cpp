/*
 * Runs a modifier stack over a base mesh: each entry is dispatched by its settings type to one of
 * four mesh functions, and the result is the input of the next entry. The functions share no state
 * and leave their input alone, building new position and face arrays or returning the mesh as it
 * came when there is nothing to do. Before any welding, the input's vertices, moved or not, keep
 * their indices at the front of the output. Copies, edge points and face points follow in blocks,
 * so a new corner index is a block's base plus a local index.
 */
#include "geometry/ModifierEvaluator.h"

// Catmull-Clark subdivision follows E. Catmull and J. Clark, "Recursively generated B-spline surfaces on
// arbitrary topological meshes" (1978), with the boundary rule for corners on an open border.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "geometry/EdgeTable.h"
#include "geometry/MeshBudget.h"
#include "geometry/MeshMerge.h"

namespace glyptane {

namespace {

// The mesh without faces that name a vertex outside it (the mesh itself, shared, when there are none).
Mesh withoutBrokenFaces(const Mesh& mesh) {
    const auto vertexCount = int64_t(mesh.vertexCount());
    auto broken = [&](Face face) {
        for (VertexIndex v : face)
            if (v < 0 || v >= vertexCount) return true;
        return false;
    };
    // A first scan looks for a single broken face, so the list is rebuilt only when something has
    // to go.
    bool any = false;
    for (Face face : mesh.faces()) {
        if (broken(face)) {
            any = true;
            break;
        }
    }
    if (!any) return mesh;
    FaceList kept;
    for (Face face : mesh.faces())
        if (!broken(face)) kept.push_back(face);
    return mesh.withFaces(std::move(kept));
}

}  // namespace

Mesh evaluateModifiers(const Mesh& base, std::span<const ModifierEntry> stack) {
    Mesh current = base;
    for (const ModifierEntry& entry : stack) {
        if (!entry.isEnabled || current.faceCount() == 0) continue;
        // the commands and the project reader refuse stacks beyond the budget; this keeps any other road
        // from exhausting memory
        if (!modifierOutputSize(MeshSize::of(current), entry.modifier).fits() &&
            !modifierOutputSize(MeshSize::counted(current), entry.modifier).fits())
            continue;
        // The budget test for the next entry sees the mesh as grown so far. A skipped entry leaves
        // the current mesh alone, and later entries still get their turn.
        current = applyModifier(current, entry.modifier);
    }
    return current;
}

Mesh applyModifier(const Mesh& mesh, const Modifier& modifier) {
    // The visitor only borrows the mesh for the duration of the visit. A new alternative in
    // Modifier needs an overload here, or std::visit does not compile.
    struct Visitor {
        const Mesh& mesh;
        Mesh operator()(const MirrorSettings& s) const { return applyMirror(mesh, s); }
        Mesh operator()(const SubdivisionSettings& s) const { return applySubdivision(mesh, s); }
        Mesh operator()(const ArraySettings& s) const { return applyArray(mesh, s); }
        Mesh operator()(const SolidifySettings& s) const { return applySolidify(mesh, s); }
    };
    return std::visit(Visitor{mesh}, modifier);
}

Mesh joinMeshes(const Mesh& first, const Mesh& second) {
    std::vector<Vec3> positions;
    positions.reserve(first.vertexCount() + second.vertexCount());
    positions.insert(positions.end(), first.positions().begin(), first.positions().end());
    positions.insert(positions.end(), second.positions().begin(), second.positions().end());
    FaceList faces;
    faces.reserve(first.faceCount() + second.faceCount(), first.faces().cornerCount() + second.faces().cornerCount());
    faces.append(first.faces());
    // With 8 vertices in the first mesh, corner 3 of the second becomes 11, matching the order in
    // which the positions were joined.
    faces.append(second.faces(), VertexIndex(first.vertexCount()));
    return Mesh(std::move(positions), std::move(faces), first.smoothShading());
}

// --- mirror ---

Mesh applyMirror(const Mesh& input, const MirrorSettings& settings) {
    const Mesh mesh = withoutBrokenFaces(input);
    // The axis indexes a component of the position below, so it has to be within 0..2 before the
    // loop.
    const int axis = std::clamp(settings.axis, 0, 2);
    const size_t n = mesh.vertexCount();
    std::vector<Vec3> positions;
    positions.reserve(2 * n);
    positions.insert(positions.end(), mesh.positions().begin(), mesh.positions().end());
    for (size_t i = 0; i < n; ++i) {
        Vec3 p = mesh.positions()[i];
        p[axis] = -p[axis];
        positions.push_back(p);
    }
    FaceList faces;
    faces.reserve(2 * mesh.faceCount(), 2 * mesh.faces().cornerCount());
    faces.append(mesh.faces());
    faces.append(mesh.faces(), VertexIndex(n), true);

    if (!settings.merge) return Mesh(std::move(positions), std::move(faces), mesh.smoothShading());
    // The comparison is false for NaN, so NaN, negative and infinite distances all end as 0, and
    // then only vertices exactly on the plane are merged.
    const float d = settings.mergeDistance >= 0 && std::isfinite(settings.mergeDistance) ? settings.mergeDistance : 0;
    std::vector<VertexIndex> remap(2 * n);
    // Starting from the identity, every vertex not touched below maps to itself.
    std::iota(remap.begin(), remap.end(), 0);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        // With d = 0.01, a vertex at 0.004 is set to 0 and its copy mapped to it, while one at
        // 0.02 keeps a separate copy at -0.02. The negated test also passes over NaN coordinates.
        if (!(std::fabs(positions[i][axis]) <= d)) continue;
        remap[i + n] = VertexIndex(i);
        positions[i][axis] = 0.0f;
        any = true;
    }
    // The snapping above must be finished by now, because the positions are moved into the mesh
    // here.
    Mesh joined(std::move(positions), std::move(faces), mesh.smoothShading());
    if (!any) return joined;
    return weldAndClean(joined, remap);
}

// --- subdivision ---

Mesh applySubdivision(const Mesh& mesh, const SubdivisionSettings& settings) {
    const int64_t levels = std::clamp<int64_t>(settings.levels, 1, 3);
    Mesh current = mesh;
    // Each pass makes one quad per corner, so the faces of a quad mesh grow fourfold per level: a
    // cube goes from 6 to 24, 96 and 384.
    for (int64_t level = 0; level < levels; ++level) current = catmullClarkPass(current);
    return current;
}

// Three sweeps in a fixed order: face points first, then edge points, which need the face points,
// then vertex points, which need the sums gathered by both. All of them read the input positions
// and write to a separate array, so no vertex sees a neighbour that has already moved.
Mesh catmullClarkPass(const Mesh& mesh) {
    const auto& p = mesh.positions();
    const size_t vertexCount = p.size();

    // The faces the pass works on: 3 or more corners, all in range (the modifiers' guard drops the
    // others before any pass; a pass called directly skips them).
    auto usable = [&](Face face) {
        if (face.size() < 3) return false;
        for (VertexIndex v : face)
            if (v < 0 || size_t(v) >= vertexCount) return false;
        return true;
    };
    size_t usableCount = 0;
    for (Face face : mesh.faces()) usableCount += usable(face);
    if (usableCount == 0) return mesh;
    FaceList keptFaces;
    if (usableCount != mesh.faceCount()) {
        for (Face face : mesh.faces())
            if (usable(face)) keptFaces.push_back(face);
    }
    // From here on, face numbers refer to this list, which can differ from the mesh's own
    // numbering when faces were dropped.
    const FaceList& faces = usableCount == mesh.faceCount() ? mesh.faces() : keptFaces;
    const size_t faceCount = faces.size();
    // The corners of face f are the entries offsets[f] up to, but not including, offsets[f + 1].
    const auto& offsets = faces.offsets();
    const auto& corners = faces.indices();

    const CornerEdges topology = findCornerEdges(faces, vertexCount);
    const size_t edgeCount = topology.edges.size();
    // Vertex points come first, then edge points, then face points. A cube has 8, 12 and 6 of
    // them, so edgeBase is 8, faceBase is 20 and there are 26 positions.
    const auto edgeBase = VertexIndex(vertexCount);
    const auto faceBase = VertexIndex(vertexCount + edgeCount);
    std::vector<Vec3> positions(vertexCount + edgeCount + faceCount);

    // Face points; per vertex, the sum of the face points of its faces (one per corner, face order), and
    // per edge its first two faces.
    std::vector<Vec3d> faceSums(vertexCount);
    std::vector<uint32_t> faceUses(vertexCount, 0);
    std::vector<uint32_t> edgeFaces(2 * edgeCount);
    std::vector<uint32_t> edgeSeen(edgeCount, 0);
    for (size_t f = 0; f < faceCount; ++f) {
        const uint32_t begin = offsets[f], end = offsets[f + 1];
        Vec3d centroid;
        for (uint32_t c = begin; c < end; ++c) centroid += Vec3d(p[size_t(corners[c])]);
        const Vec3 facePoint = (centroid / double(end - begin)).toFloat();
        positions[size_t(faceBase) + f] = facePoint;
        for (uint32_t c = begin; c < end; ++c) {
            const auto v = size_t(corners[c]);
            faceSums[v] += Vec3d(facePoint);
            ++faceUses[v];
            const uint32_t e = topology.cornerEdge[c];
            // Slots 2e and 2e + 1 hold the first two faces of edge e. Further ones need no slot,
            // since only edges with exactly two uses read them.
            if (edgeSeen[e] < 2) edgeFaces[2 * e + edgeSeen[e]++] = uint32_t(f);
        }
    }

    // Edge points, one per edge in first-seen order; per vertex, the sum of the midpoints of its edges
    // (first-seen order) and its boundary neighbours.
    std::vector<Vec3d> midpointSums(vertexCount);
    struct VertexEdges {
        uint32_t edges = 0, boundaryEdges = 0;
        VertexIndex boundaryNeighbour[2] = {0, 0};
        bool nonManifold = false;
    };
    std::vector<VertexEdges> vertexEdges(vertexCount);
    for (size_t e = 0; e < edgeCount; ++e) {
        const EdgeKey key = topology.edges[e];
        const Vec3d a(p[size_t(key.a)]), b(p[size_t(key.b)]);
        const Vec3d midpoint = (a + b) * 0.5;
        const uint32_t uses = topology.uses[e];
        // An edge with two uses takes the average of its ends and both face points; any other
        // takes its midpoint. On a cube spanning -1..1, the edge from (-1, 1, 1) to (1, 1, 1) with
        // face points (0, 1, 0) and (0, 0, 1) gives (0, 0.75, 0.75).
        positions[size_t(edgeBase) + e] =
            uses == 2 ? ((a + b + Vec3d(positions[size_t(faceBase) + edgeFaces[2 * e]]) +
                          Vec3d(positions[size_t(faceBase) + edgeFaces[2 * e + 1]])) *
                         0.25)
                            .toFloat()
                      : midpoint.toFloat();
        auto atVertex = [&](VertexIndex v, VertexIndex other) {
            VertexEdges& s = vertexEdges[size_t(v)];
            ++s.edges;
            midpointSums[size_t(v)] += midpoint;
            if (uses > 2) s.nonManifold = true;
            if (uses == 1) {
                // Two neighbours are kept but the count runs on, so a vertex where several borders
                // meet can be told from one with exactly two boundary edges.
                if (s.boundaryEdges < 2) s.boundaryNeighbour[s.boundaryEdges] = other;
                ++s.boundaryEdges;
            }
        };
        atVertex(key.a, key.b);
        // A corner repeated in a row makes an edge from a vertex to itself, which must count once.
        if (key.b != key.a) atVertex(key.b, key.a);
    }

    // Vertex points.
    for (size_t v = 0; v < vertexCount; ++v) {
        const VertexEdges& s = vertexEdges[v];
        const Vec3d P(p[v]);
        // The old position is the default, so every case not handled below leaves the vertex in
        // place.
        Vec3 moved = p[v];
        if (s.nonManifold) {
            // stays
        } else if (s.boundaryEdges == 0) {
            // Three or more uses also mean the vertex has at least one edge, so neither division
            // below is by zero.
            if (faceUses[v] >= 3) {
                const double n = faceUses[v];
                const Vec3d F = faceSums[v] / n, R = midpointSums[v] / double(s.edges);
                // The weights 1, 2 and n - 3 over n add up to 1. At the cube corner (1, 1, 1), n
                // is 3, F is 1/3 and R is 2/3 on each axis, so the corner moves to 5/9 on each.
                moved = ((F + R * 2.0 + P * (n - 3)) / n).toFloat();
            }
        } else if (s.boundaryEdges == 2) {
            const Vec3d b1(p[size_t(s.boundaryNeighbour[0])]), b2(p[size_t(s.boundaryNeighbour[1])]);
            // The weights again add up to 1: a border corner at (0, 0, 0) with neighbours (4, 0,
            // 0) and (0, 4, 0) moves to (0.5, 0.5, 0).
            moved = (P * 0.75 + (b1 + b2) * 0.125).toFloat();
        }
        positions[v] = moved;
    }

    // One quad per corner: [corner, edge point after it, face point, edge point before it].
    std::vector<VertexIndex> quads(4 * corners.size());
    VertexIndex* out = quads.data();
    for (size_t f = 0; f < faceCount; ++f) {
        const uint32_t begin = offsets[f], end = offsets[f + 1];
        const VertexIndex facePoint = faceBase + VertexIndex(f);
        // cornerEdge[c] is the edge leaving corner c, so the edge before the first corner is the
        // one leaving the last. In the loop step, before takes the old c ahead of the increment.
        uint32_t before = end - 1;
        for (uint32_t c = begin; c < end; before = c, ++c) {
            *out++ = corners[c];
            *out++ = edgeBase + VertexIndex(topology.cornerEdge[c]);
            *out++ = facePoint;
            *out++ = edgeBase + VertexIndex(topology.cornerEdge[before]);
        }
    }
    return Mesh(std::move(positions), FaceList::uniform(std::move(quads), 4), mesh.smoothShading());
}

// --- array ---

Mesh applyArray(const Mesh& input, const ArraySettings& settings) {
    if (settings.count <= 1) return input;
    const auto count = size_t(std::min<int64_t>(settings.count, 250));
    Vec3 offset = settings.constantOffset;
    if (settings.useRelative) {
        const Vec3 size = input.bounds().size();
        // A size of 10 along x with a relative offset of 1.1 gives steps of 11, leaving a gap of 1
        // between copies.
        offset = {settings.relativeOffset.x * size.x, settings.relativeOffset.y * size.y,
                  settings.relativeOffset.z * size.z};
    }
    // This also catches a product of offset and size that overflowed.
    if (!isFinite(offset)) return input;

    // Broken faces must go before indices are shifted: a corner n in the first copy would
    // otherwise name vertex 0 of the second.
    const Mesh mesh = withoutBrokenFaces(input);
    const auto& source = mesh.positions();
    const size_t n = source.size();
    std::vector<Vec3> positions(n * count);
    std::copy(source.begin(), source.end(), positions.begin());
    for (size_t k = 1; k < count; ++k) {
        // Multiplying afresh for each copy keeps rounding errors from adding up along the row.
        const Vec3 shift = offset * float(k);
        Vec3* out = positions.data() + k * n;
        for (size_t i = 0; i < n; ++i) out[i] = source[i] + shift;
    }
    const FaceList& sourceFaces = mesh.faces();
    FaceList faces;
    faces.reserve(sourceFaces.size() * count, sourceFaces.cornerCount() * count);
    for (size_t k = 0; k < count; ++k) faces.append(sourceFaces, VertexIndex(k * n));
    return Mesh(std::move(positions), std::move(faces), mesh.smoothShading());
}

// --- solidify ---

Mesh applySolidify(const Mesh& input, const SolidifySettings& settings) {
    const float t = settings.thickness;
    if (!std::isfinite(t) || t == 0) return input;
    const float o = std::isfinite(settings.offset) ? std::clamp(settings.offset, -1.0f, 1.0f) : -1.0f;

    const Mesh mesh = withoutBrokenFaces(input);
    const auto& p = mesh.positions();
    const FaceList& faces = mesh.faces();
    const size_t n = p.size();

    // Vertex normals as Mesh::vertexNormals defines them, sharing one Newell normal per face with the
    // corner factors below.
    std::vector<Vec3> faceNormals(faces.size());
    std::vector<Vec3d> normalSums(n);
    const auto& offsets = faces.offsets();
    const auto& corners = faces.indices();
    for (size_t f = 0; f < faces.size(); ++f) {
        Face face = faces[f];
        // the Newell normal of Mesh::faceNewellNormal, for corners known to be in range
        Vec3d newell;
        const uint32_t begin = offsets[f], end = offsets[f + 1];
        for (uint32_t c = begin; c < end; ++c) {
            const Vec3d a(p[size_t(corners[c])]), b(p[size_t(corners[c + 1 == end ? begin : c + 1])]);
            newell.x += (a.y - b.y) * (a.z + b.z);
            newell.y += (a.z - b.z) * (a.x + b.x);
            newell.z += (a.x - b.x) * (a.y + b.y);
        }
        faceNormals[f] = normalizedOrZero(newell).toFloat();
        if (face.size() < 3) continue;
        // The sum takes the normal before normalising, and its length is twice the face's area, so
        // larger faces pull the vertex normal more.
        for (VertexIndex v : face) normalSums[size_t(v)] += newell;
    }
    std::vector<Vec3> normals(n);
    for (size_t i = 0; i < n; ++i) normals[i] = normalizedOrZero(normalSums[i]).toFloat();
    // The factor is the cosine between a face normal and the vertex normal, and dividing by it
    // moves the face itself by the full distance. At a cube corner it is about 0.577, so a step of
    // 2 becomes about 3.46 along the diagonal and 2 along each axis. The floor of 0.5 limits the
    // step to twice its length.
    std::vector<float> factor(n, 1.0f);
    for (size_t f = 0; f < faces.size(); ++f) {
        const Vec3 nf = faceNormals[f];
        // A face without a direction would give a dot product of 0, raised to 0.5, and double the
        // step of its vertices for nothing.
        if (nf == Vec3{}) continue;
        for (VertexIndex v : faces[f]) factor[size_t(v)] = std::min(factor[size_t(v)], std::max(dot(nf, normals[size_t(v)]), 0.5f));
    }

    // For t = 2, an offset of -1 gives 0 and -2, an offset of 0 gives 1 and -1, and an offset of 1
    // gives 2 and 0. The two always differ by t.
    const double outer = double(t) * (double(o) + 1) / 2, inner = double(t) * (double(o) - 1) / 2;
    std::vector<Vec3> positions(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const Vec3d q(p[i]), normal(normals[i]);
        // When the outer shell does not move, its positions are taken over exactly, without a trip
        // through the arithmetic.
        positions[i] = outer == 0 ? p[i] : (q + normal * (outer / factor[i])).toFloat();
        positions[i + n] = (q + normal * (inner / factor[i])).toFloat();
    }

    // Rims along boundary edges: edges with one use, counted per corner as MeshTopology's edgeFaces.
    const CornerEdges topology = findCornerEdges(faces, n);
    size_t rims = 0;
    for (uint32_t uses : topology.uses) rims += uses == 1;
    FaceList out;
    out.reserve(2 * faces.size() + rims, 2 * faces.cornerCount() + 4 * rims);
    out.append(faces);
    out.append(faces, VertexIndex(n), true);
    std::vector<VertexIndex> rimCorners;
    rimCorners.reserve(4 * rims);
    // The rims are found by walking corners, not edges, because an edge key has lost its direction
    // and the quad needs to know which way the face runs.
    for (size_t f = 0; f + 1 < offsets.size(); ++f) {
        const uint32_t begin = offsets[f], end = offsets[f + 1];
        for (uint32_t c = begin; c < end; ++c) {
            if (topology.uses[topology.cornerEdge[c]] != 1) continue;
            const VertexIndex a = corners[c], b = corners[c + 1 == end ? begin : c + 1];
            // For edge 0 -> 1 with n = 4 the rim is [1, 0, 4, 5]. It runs 1 -> 0 against the outer
            // face and 4 -> 5 against the reversed inner one, so the winding stays consistent. A
            // single quad thus ends with 2 shell faces and 4 rims, a closed box.
            rimCorners.insert(rimCorners.end(), {b, a, a + VertexIndex(n), b + VertexIndex(n)});
        }
    }
    out.append(FaceList::uniform(std::move(rimCorners), 4));
    return Mesh(std::move(positions), std::move(out), mesh.smoothShading());
}

}  // namespace glyptane
