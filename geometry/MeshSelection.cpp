#include "geometry/MeshSelection.h"

#include <algorithm>
#include <vector>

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

// A vertex set as one flag per vertex of the mesh (indices out of range dropped): the derived sets test
// every face or edge of the mesh against it, which a flag answers at once where the set takes a search.
std::vector<uint8_t> flags(const Mesh& mesh, const std::set<VertexIndex>& vertices) {
    std::vector<uint8_t> in(mesh.vertexCount(), 0);
    for (VertexIndex v : vertices)
        if (vertexInRange(mesh, v)) in[size_t(v)] = 1;
    return in;
}

bool flagged(const std::vector<uint8_t>& in, int64_t v) {
    return v >= 0 && v < int64_t(in.size()) && in[size_t(v)];
}

bool allCornersIn(Face face, const std::vector<uint8_t>& in) {
    return !face.empty() && std::all_of(face.begin(), face.end(), [&](VertexIndex v) { return flagged(in, v); });
}

// Appends every edge of the mesh (consecutive corners of a face, the last and the first too) whose two
// ends are flagged; an edge may come more than once.
void edgesBetween(const Mesh& mesh, const std::vector<uint8_t>& in, std::vector<EdgeKey>& out) {
    for (Face face : mesh.faces())
        for (size_t k = 0; k < face.size(); ++k) {
            const VertexIndex a = face[k], b = face[k + 1 < face.size() ? k + 1 : 0];
            if (flagged(in, a) && flagged(in, b)) out.emplace_back(a, b);
        }
}

// The set of the edges, sorted and built in one pass.
std::set<EdgeKey> sortedSet(std::vector<EdgeKey> edges) {
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return std::set<EdgeKey>(edges.begin(), edges.end());
}

// The affected vertices as flags.
std::vector<uint8_t> affectedFlags(const MeshSelection& selection, const Mesh& mesh) {
    std::vector<uint8_t> in(mesh.vertexCount(), 0);
    auto mark = [&](int64_t v) {
        if (v >= 0 && v < int64_t(in.size())) in[size_t(v)] = 1;
    };
    for (VertexIndex v : selection.vertices) mark(v);
    for (EdgeKey e : selection.edges) mark(e.a), mark(e.b);
    for (int32_t f : selection.faces)
        if (faceInRange(mesh, f))
            for (VertexIndex v : mesh.face(size_t(f))) mark(v);
    return in;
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
    const std::vector<uint8_t> in = affectedFlags(*this, mesh);
    std::set<VertexIndex> affected;
    for (size_t v = 0; v < in.size(); ++v)
        if (in[v]) affected.insert(affected.end(), VertexIndex(v));
    return affected;
}

std::set<int32_t> MeshSelection::selectedFaces(const Mesh& mesh) const {
    const std::vector<uint8_t> in = affectedFlags(*this, mesh);
    const bool anyAffected = std::find(in.begin(), in.end(), 1) != in.end();
    std::set<int32_t> result;
    auto next = faces.begin();
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        while (next != faces.end() && *next < int32_t(f)) ++next;
        const bool chosen = next != faces.end() && *next == int32_t(f);
        if (chosen || (anyAffected && allCornersIn(mesh.face(f), in))) result.insert(result.end(), int32_t(f));
    }
    return result;
}

std::set<EdgeKey> MeshSelection::selectedEdges(const Mesh& mesh) const {
    std::vector<EdgeKey> found;
    for (EdgeKey e : edges)
        if (vertexInRange(mesh, e.a) && vertexInRange(mesh, e.b)) found.push_back(e);
    for (int32_t f : faces) {
        if (!faceInRange(mesh, f)) continue;
        for (EdgeKey e : mesh.faceEdges(f)) found.push_back(e);
    }
    if (!vertices.empty()) edgesBetween(mesh, flags(mesh, vertices), found);
    return sortedSet(std::move(found));
}

std::set<EdgeKey> MeshSelection::toolEdges(const Mesh& mesh) const {
    std::vector<EdgeKey> found;
    for (EdgeKey e : edges)
        if (vertexInRange(mesh, e.a) && vertexInRange(mesh, e.b)) found.push_back(e);
    edgesBetween(mesh, affectedFlags(*this, mesh), found);
    return sortedSet(std::move(found));
}

MeshSelection MeshSelection::fromVertices(const std::set<VertexIndex>& vertexSet, ElementMode mode, const Mesh& mesh) {
    MeshSelection result;
    switch (mode) {
        case ElementMode::vertex: result.vertices = vertexSet; break;
        case ElementMode::edge: {
            std::vector<EdgeKey> found;
            edgesBetween(mesh, flags(mesh, vertexSet), found);
            result.edges = sortedSet(std::move(found));
            break;
        }
        case ElementMode::face: {
            const std::vector<uint8_t> in = flags(mesh, vertexSet);
            for (size_t f = 0; f < mesh.faceCount(); ++f)
                if (allCornersIn(mesh.face(f), in)) result.faces.insert(result.faces.end(), static_cast<int32_t>(f));
            break;
        }
    }
    return result;
}

}  // namespace glyptane
