#pragma once
// ElementMode and MeshSelection: the element selection of the edit modes, and the element sets derived
// from it that the edit tools, the pivot and the viewers share.
//
// A selection may name indices that no longer exist after an edit; every derived set first filters
// indices to the mesh's range. Sets are ordered (std::set), so iteration order is ascending.
#include <optional>
#include <set>
#include <string_view>

#include "geometry/Mesh.h"
#include "geometry/MeshTopology.h"

namespace glyptane {

enum class ElementMode { vertex, edge, face };

std::string_view elementModeName(ElementMode mode);  // "vertex", "edge", "face"
std::optional<ElementMode> elementModeFromName(std::string_view name);

// Edges a caller already knows to be edges of a mesh: a stored set and one edge just found.
struct KnownEdges {
    const std::set<EdgeKey>* stored = nullptr;
    std::optional<EdgeKey> found;
    bool contains(EdgeKey e) const { return (stored && stored->count(e)) || found == e; }
};

struct MeshSelection {
    std::set<VertexIndex> vertices;
    std::set<EdgeKey> edges;
    std::set<int32_t> faces;

    bool empty() const { return vertices.empty() && edges.empty() && faces.empty(); }
    friend bool operator==(const MeshSelection&, const MeshSelection&) = default;

    // The selection keeping only elements that exist in the mesh (vertices and faces in range, edges
    // that are edges of the mesh). Known edges are kept without a look-up: only the others cost a walk
    // over the faces.
    MeshSelection filtered(const Mesh& mesh, const KnownEdges& known = {}) const;

    // Selected vertices, both ends of every selected edge and every corner of every selected face
    // (faces in range); only indices below the vertex count remain.
    std::set<VertexIndex> affectedVertices(const Mesh& mesh) const;

    // The selected faces (in range) plus every face all of whose corners are affected vertices.
    std::set<int32_t> selectedFaces(const Mesh& mesh) const;

    // The selected edges (both ends in range), every edge of every selected face, and every edge of the
    // mesh whose two ends are both selected vertices (selected, not merely affected).
    std::set<EdgeKey> selectedEdges(const Mesh& mesh) const;

    // Bevel and loop cut in edge and face modes: the selected edges plus every edge of the mesh whose two
    // ends are both affected vertices.
    std::set<EdgeKey> toolEdges(const Mesh& mesh) const;

    // The selection that a vertex set stands for in a mode: vertex mode -> the vertices; edge mode ->
    // every edge of the mesh with both ends in the set; face mode -> every face with all corners in it.
    // (An edge of the mesh: two consecutive corners of a face, the last and the first included. The
    // derived sets walk the faces once with a flag per vertex; nothing like a topology is built.)
    static MeshSelection fromVertices(const std::set<VertexIndex>& vertices, ElementMode mode, const Mesh& mesh);
};

}  // namespace glyptane
