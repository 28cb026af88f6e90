#include "geometry/ModifierEvaluator.h"

// Catmull-Clark subdivision follows E. Catmull and J. Clark, "Recursively generated B-spline surfaces on
// arbitrary topological meshes" (1978), with the boundary rule for corners on an open border.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "geometry/EdgeTable.h"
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

void appendShifted(FaceList& out, Face face, VertexIndex shift, bool reversed) {
    out.beginFace();
    if (reversed) {
        for (size_t k = face.size(); k-- > 0;) out.pushCorner(face[k] + shift);
    } else {
        for (VertexIndex v : face) out.pushCorner(v + shift);
    }
}

}  // namespace

Mesh evaluateModifiers(const Mesh& base, std::span<const ModifierEntry> stack) {
    Mesh current = base;
    for (const ModifierEntry& entry : stack) {
        if (!entry.isEnabled || current.faceCount() == 0) continue;
        current = applyModifier(current, entry.modifier);
    }
    return current;
}

Mesh applyModifier(const Mesh& mesh, const Modifier& modifier) {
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
    for (Face face : first.faces()) faces.push_back(face);
    const auto shift = VertexIndex(first.vertexCount());
    for (Face face : second.faces()) appendShifted(faces, face, shift, false);
    return Mesh(std::move(positions), std::move(faces), first.smoothShading());
}

// --- mirror ---

Mesh applyMirror(const Mesh& input, const MirrorSettings& settings) {
    const Mesh mesh = withoutBrokenFaces(input);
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
    for (Face face : mesh.faces()) faces.push_back(face);
    for (Face face : mesh.faces()) appendShifted(faces, face, VertexIndex(n), true);

    if (!settings.merge) return Mesh(std::move(positions), std::move(faces), mesh.smoothShading());
    const float d = settings.mergeDistance >= 0 && std::isfinite(settings.mergeDistance) ? settings.mergeDistance : 0;
    std::vector<VertexIndex> remap(2 * n);
    std::iota(remap.begin(), remap.end(), 0);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        if (!(std::fabs(positions[i][axis]) <= d)) continue;
        remap[i + n] = VertexIndex(i);
        positions[i][axis] = 0.0f;
        any = true;
    }
    Mesh joined(std::move(positions), std::move(faces), mesh.smoothShading());
    if (!any) return joined;
    return weldAndClean(joined, remap);
}

// --- subdivision ---

Mesh applySubdivision(const Mesh& mesh, const SubdivisionSettings& settings) {
    const int64_t levels = std::clamp<int64_t>(settings.levels, 1, 3);
    Mesh current = mesh;
    for (int64_t level = 0; level < levels; ++level) current = catmullClarkPass(current);
    return current;
}

Mesh catmullClarkPass(const Mesh& mesh) {
    const auto& p = mesh.positions();
    const size_t vertexCount = p.size();
    const FaceList& faces = mesh.faces();

    std::vector<uint32_t> kept;
    kept.reserve(faces.size());
    size_t keptCorners = 0;
    for (size_t f = 0; f < faces.size(); ++f) {
        Face face = faces[f];
        if (face.size() < 3) continue;
        bool inRange = true;
        for (VertexIndex v : face) inRange = inRange && v >= 0 && size_t(v) < vertexCount;
        if (!inRange) continue;  // only meshes that skipped the modifiers' guard get here
        kept.push_back(uint32_t(f));
        keptCorners += face.size();
    }
    if (kept.empty()) return mesh;
    const size_t faceCount = kept.size();

    // Per vertex, in the order the topology lists them: face points of its faces (one per corner), and
    // the midpoints and boundary neighbours of its edges (first-seen order).
    struct VertexSums {
        Vec3d faceSum, midpointSum, boundarySum;
        uint32_t faces = 0, edges = 0, boundaryEdges = 0;
        bool nonManifold = false;
    };
    std::vector<VertexSums> sums(vertexCount);
    std::vector<Vec3> facePoints(faceCount);
    EdgeTable edges(keptCorners);
    std::vector<uint32_t> cornerEdge(keptCorners);
    std::vector<uint32_t> edgeUses, edgeFace1, edgeFace2;
    edgeUses.reserve(keptCorners);
    edgeFace1.reserve(keptCorners);
    edgeFace2.reserve(keptCorners);
    size_t corner = 0;
    for (size_t i = 0; i < faceCount; ++i) {
        Face face = faces[kept[i]];
        const size_t n = face.size();
        Vec3d centroid;
        for (VertexIndex v : face) centroid += Vec3d(p[size_t(v)]);
        const Vec3 facePoint = (centroid / double(n)).toFloat();
        facePoints[i] = facePoint;
        for (size_t k = 0; k < n; ++k) {
            const VertexIndex v = face[k], w = face[k + 1 == n ? 0 : k + 1];
            VertexSums& s = sums[size_t(v)];
            s.faceSum += Vec3d(facePoint);
            ++s.faces;
            bool isNew = false;
            const uint32_t id = edges.insert(EdgeKey(v, w), isNew);
            if (isNew) {
                edgeUses.push_back(0);
                edgeFace1.push_back(uint32_t(i));
                edgeFace2.push_back(uint32_t(i));
            }
            if (++edgeUses[id] == 2) edgeFace2[id] = uint32_t(i);
            cornerEdge[corner++] = id;
        }
    }

    const size_t edgeCount = edges.size();
    std::vector<Vec3> positions(vertexCount + edgeCount + faceCount);
    for (size_t e = 0; e < edgeCount; ++e) {
        const EdgeKey key = edges.keys()[e];
        const Vec3d a(p[size_t(key.a)]), b(p[size_t(key.b)]);
        const Vec3d midpoint = (a + b) * 0.5;
        const uint32_t uses = edgeUses[e];
        positions[vertexCount + e] =
            uses == 2 ? ((a + b + Vec3d(facePoints[edgeFace1[e]]) + Vec3d(facePoints[edgeFace2[e]])) * 0.25).toFloat()
                      : midpoint.toFloat();
        auto atVertex = [&](VertexIndex v, const Vec3d& other) {
            VertexSums& s = sums[size_t(v)];
            ++s.edges;
            s.midpointSum += midpoint;
            if (uses > 2) s.nonManifold = true;
            if (uses == 1) {
                ++s.boundaryEdges;
                s.boundarySum += other;
            }
        };
        atVertex(key.a, b);
        if (key.b != key.a) atVertex(key.b, a);
    }
    for (size_t v = 0; v < vertexCount; ++v) {
        const VertexSums& s = sums[v];
        const Vec3d P(p[v]);
        Vec3 moved = p[v];
        if (s.nonManifold) {
            // stays
        } else if (s.boundaryEdges == 0) {
            if (s.faces >= 3) {
                const double n = s.faces;
                const Vec3d F = s.faceSum / n, R = s.midpointSum / double(s.edges);
                moved = ((F + R * 2.0 + P * (n - 3)) / n).toFloat();
            }
        } else if (s.boundaryEdges == 2) {
            moved = (P * 0.75 + s.boundarySum * 0.125).toFloat();
        }
        positions[v] = moved;
    }
    std::copy(facePoints.begin(), facePoints.end(), positions.begin() + std::ptrdiff_t(vertexCount + edgeCount));

    FaceList out;
    out.reserve(keptCorners, keptCorners * 4);
    corner = 0;
    const auto edgeBase = VertexIndex(vertexCount);
    for (size_t i = 0; i < faceCount; ++i) {
        Face face = faces[kept[i]];
        const size_t n = face.size();
        const auto facePoint = VertexIndex(vertexCount + edgeCount + i);
        for (size_t k = 0; k < n; ++k) {
            const VertexIndex quad[4] = {face[k], edgeBase + VertexIndex(cornerEdge[corner + k]), facePoint,
                                         edgeBase + VertexIndex(cornerEdge[corner + (k + n - 1) % n])};
            out.push_back(Face(quad, 4));
        }
        corner += n;
    }
    return Mesh(std::move(positions), std::move(out), mesh.smoothShading());
}

// --- array ---

Mesh applyArray(const Mesh& input, const ArraySettings& settings) {
    if (settings.count <= 1) return input;
    const auto count = size_t(std::min<int64_t>(settings.count, 250));
    Vec3 offset = settings.constantOffset;
    if (settings.useRelative) {
        const Vec3 size = input.bounds().size();
        offset = {settings.relativeOffset.x * size.x, settings.relativeOffset.y * size.y,
                  settings.relativeOffset.z * size.z};
    }
    if (!isFinite(offset)) return input;

    const Mesh mesh = withoutBrokenFaces(input);
    const auto& source = mesh.positions();
    const size_t n = source.size();
    std::vector<Vec3> positions;
    positions.reserve(n * count);
    positions.insert(positions.end(), source.begin(), source.end());
    for (size_t k = 1; k < count; ++k) {
        const Vec3 shift = offset * float(k);
        for (const Vec3& q : source) positions.push_back(q + shift);
    }
    const FaceList& sourceFaces = mesh.faces();
    FaceList faces;
    faces.reserve(sourceFaces.size() * count, sourceFaces.cornerCount() * count);
    for (size_t k = 0; k < count; ++k) {
        const auto shift = VertexIndex(k * n);
        for (Face face : sourceFaces) appendShifted(faces, face, shift, false);
    }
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
    for (size_t f = 0; f < faces.size(); ++f) {
        Face face = faces[f];
        const Vec3d newell = mesh.faceNewellNormal(f);
        faceNormals[f] = normalizedOrZero(newell).toFloat();
        if (face.size() < 3) continue;
        for (VertexIndex v : face) normalSums[size_t(v)] += newell;
    }
    std::vector<Vec3> normals(n);
    for (size_t i = 0; i < n; ++i) normals[i] = normalizedOrZero(normalSums[i]).toFloat();
    std::vector<float> factor(n, 1.0f);
    for (size_t f = 0; f < faces.size(); ++f) {
        const Vec3 nf = faceNormals[f];
        if (nf == Vec3{}) continue;
        for (VertexIndex v : faces[f]) factor[size_t(v)] = std::min(factor[size_t(v)], std::max(dot(nf, normals[size_t(v)]), 0.5f));
    }

    const double outer = double(t) * (double(o) + 1) / 2, inner = double(t) * (double(o) - 1) / 2;
    std::vector<Vec3> positions(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const Vec3d q(p[i]), normal(normals[i]);
        positions[i] = outer == 0 ? p[i] : (q + normal * (outer / factor[i])).toFloat();
        positions[i + n] = (q + normal * (inner / factor[i])).toFloat();
    }

    // Edge uses, counted per corner as MeshTopology's edgeFaces lists them.
    EdgeTable edges(faces.cornerCount());
    std::vector<uint32_t> cornerEdge(faces.cornerCount());
    std::vector<uint32_t> uses;
    uses.reserve(faces.cornerCount());
    size_t corner = 0;
    for (Face face : faces) {
        for (size_t k = 0; k < face.size(); ++k) {
            bool isNew = false;
            const uint32_t id = edges.insert(EdgeKey(face[k], face[(k + 1) % face.size()]), isNew);
            if (isNew) uses.push_back(0);
            ++uses[id];
            cornerEdge[corner++] = id;
        }
    }
    size_t rims = 0;
    for (uint32_t u : uses) rims += u == 1;

    FaceList out;
    out.reserve(2 * faces.size() + rims, 2 * faces.cornerCount() + 4 * rims);
    for (Face face : faces) out.push_back(face);
    const auto shift = VertexIndex(n);
    for (Face face : faces) appendShifted(out, face, shift, true);
    corner = 0;
    for (Face face : faces) {
        for (size_t k = 0; k < face.size(); ++k, ++corner) {
            if (uses[cornerEdge[corner]] != 1) continue;
            const VertexIndex a = face[k], b = face[(k + 1) % face.size()];
            const VertexIndex rim[4] = {b, a, a + shift, b + shift};
            out.push_back(Face(rim, 4));
        }
    }
    return Mesh(std::move(positions), std::move(out), mesh.smoothShading());
}

}  // namespace glyptane
