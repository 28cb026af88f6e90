#include "geometry/MeshSelection.h"

#include <algorithm>

namespace glyptane {

std::string_view elementModeName(ElementMode mode) {
    switch (mode) {
        case ElementMode::vertex: return "vertex";
        case ElementMode::edge: return "edge";
        case ElementMode::face: return "face";
    }
    return "vertex";
}

std::optional<ElementMode> elementModeFromName(std::string_view name) {
    if (name == "vertex") return ElementMode::vertex;
    if (name == "edge") return ElementMode::edge;
    if (name == "face") return ElementMode::face;
    return std::nullopt;
}

namespace {

bool vertexInRange(const Mesh& mesh, int64_t v) { return v >= 0 && v < static_cast<int64_t>(mesh.vertexCount()); }
bool faceInRange(const Mesh& mesh, int64_t f) { return f >= 0 && f < static_cast<int64_t>(mesh.faceCount()); }

bool allCornersIn(Face face, const std::set<VertexIndex>& vertices) {
    return !face.empty() && std::all_of(face.begin(), face.end(), [&](VertexIndex v) { return vertices.count(v); });
}

}  // namespace

MeshSelection MeshSelection::filtered(const Mesh& mesh, const KnownEdges& known) const {
    MeshSelection result;
    for (VertexIndex v : vertices)
        if (vertexInRange(mesh, v)) result.vertices.insert(v);
    for (int32_t f : faces)
        if (faceInRange(mesh, f)) result.faces.insert(f);
    std::set<EdgeKey> unknown;
    for (EdgeKey e : edges) {
        if (known.contains(e)) result.edges.insert(e);
        else unknown.insert(e);
    }
    if (!unknown.empty()) {
        // an edge exists when some face has its two ends as consecutive corners; only corner pairs whose
        // both ends end a selected edge are looked up (this runs on every selection change, also of large
        // meshes with a handful of edges selected)
        std::vector<char> isEnd(mesh.vertexCount(), 0);
        for (EdgeKey e : unknown)
            if (vertexInRange(mesh, e.a) && vertexInRange(mesh, e.b)) isEnd[size_t(e.a)] = isEnd[size_t(e.b)] = 1;
        for (Face face : mesh.faces())
            for (size_t k = 0; k < face.size(); ++k) {
                const VertexIndex a = face[k], b = face[(k + 1) % face.size()];
                if (vertexInRange(mesh, a) && vertexInRange(mesh, b) && isEnd[size_t(a)] && isEnd[size_t(b)] &&
                    unknown.count(EdgeKey(a, b)))
                    result.edges.insert(EdgeKey(a, b));
            }
    }
    return result;
}

std::set<VertexIndex> MeshSelection::affectedVertices(const Mesh& mesh) const {
    std::set<VertexIndex> affected;
    for (VertexIndex v : vertices)
        if (vertexInRange(mesh, v)) affected.insert(v);
    for (EdgeKey e : edges) {
        if (vertexInRange(mesh, e.a)) affected.insert(e.a);
        if (vertexInRange(mesh, e.b)) affected.insert(e.b);
    }
    for (int32_t f : faces) {
        if (!faceInRange(mesh, f)) continue;
        for (VertexIndex v : mesh.face(f))
            if (vertexInRange(mesh, v)) affected.insert(v);
    }
    return affected;
}

std::set<int32_t> MeshSelection::selectedFaces(const Mesh& mesh) const {
    std::set<int32_t> result;
    for (int32_t f : faces)
        if (faceInRange(mesh, f)) result.insert(f);
    std::set<VertexIndex> affected = affectedVertices(mesh);
    if (affected.empty()) return result;
    for (size_t f = 0; f < mesh.faceCount(); ++f)
        if (allCornersIn(mesh.face(f), affected)) result.insert(static_cast<int32_t>(f));
    return result;
}

std::set<EdgeKey> MeshSelection::selectedEdges(const Mesh& mesh, const MeshTopology& topology) const {
    std::set<EdgeKey> result;
    for (EdgeKey e : edges)
        if (vertexInRange(mesh, e.a) && vertexInRange(mesh, e.b)) result.insert(e);
    for (int32_t f : faces) {
        if (!faceInRange(mesh, f)) continue;
        for (EdgeKey e : mesh.faceEdges(f)) result.insert(e);
    }
    if (!vertices.empty()) {
        for (EdgeKey e : topology.edges)
            if (vertices.count(e.a) && vertices.count(e.b)) result.insert(e);
    }
    return result;
}

std::set<EdgeKey> MeshSelection::toolEdges(const Mesh& mesh, const MeshTopology& topology) const {
    std::set<EdgeKey> result;
    for (EdgeKey e : edges)
        if (vertexInRange(mesh, e.a) && vertexInRange(mesh, e.b)) result.insert(e);
    std::set<VertexIndex> affected = affectedVertices(mesh);
    for (EdgeKey e : topology.edges)
        if (affected.count(e.a) && affected.count(e.b)) result.insert(e);
    return result;
}

MeshSelection MeshSelection::fromVertices(const std::set<VertexIndex>& vertexSet, ElementMode mode, const Mesh& mesh,
                                          const MeshTopology& topology) {
    MeshSelection result;
    switch (mode) {
        case ElementMode::vertex: result.vertices = vertexSet; break;
        case ElementMode::edge:
            for (EdgeKey e : topology.edges)
                if (vertexSet.count(e.a) && vertexSet.count(e.b)) result.edges.insert(e);
            break;
        case ElementMode::face:
            for (size_t f = 0; f < mesh.faceCount(); ++f)
                if (allCornersIn(mesh.face(f), vertexSet)) result.faces.insert(static_cast<int32_t>(f));
            break;
    }
    return result;
}

}  // namespace glyptane
