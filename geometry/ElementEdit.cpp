/*
 * Edits a mesh by building changed copies of its arrays and leaving the input as it was. Moves and
 * transforms resolve the selection to a vertex set, rewrite those positions and keep the faces.
 * Deletion turns the selection into per-face and per-vertex flags according to the mode, and one
 * shared routine then compacts the mesh from those flags. Two range checks serve operations that
 * index vertices by face corners without testing them again.
 */
#include "geometry/ElementEdit.h"

#include <cmath>

namespace glyptane {

std::vector<uint32_t> usableFaces(const Mesh& mesh, const std::set<int32_t>& faces) {
    std::vector<uint32_t> result;
    result.reserve(faces.size());
    const auto vertexCount = int64_t(mesh.vertexCount());
    // The set iterates in ascending order, so the result is ascending and free of duplicates,
    // which extrudeFaces depends on.
    for (int32_t f : faces) {
        // The sign test has to come first, since a negative index cast to size_t would become
        // huge.
        if (f < 0 || size_t(f) >= mesh.faceCount()) continue;
        Face face = mesh.face(size_t(f));
        if (face.size() < 3) continue;
        bool inRange = true;
        for (VertexIndex v : face) inRange = inRange && v >= 0 && v < vertexCount;
        if (inRange) result.push_back(uint32_t(f));
    }
    return result;
}

bool cornersInRange(const Mesh& mesh) {
    // one unsigned comparison per corner (a negative index reads as a huge one), without a branch, so
    // that the pass over a large mesh vectorises
    const auto vertexCount = uint64_t(mesh.vertexCount());
    // A mesh without corners passes.
    bool inRange = true;
    for (VertexIndex v : mesh.faces().indices()) inRange &= uint64_t(uint32_t(v)) < vertexCount;
    return inRange;
}

Refusable<Mesh> moveElements(const Mesh& mesh, const MeshSelection& selection, Vec3 by) {
    if (!isFinite(by)) return Refusal{"That distance isn't a valid number."};
    const std::set<VertexIndex> affected = selection.affectedVertices(mesh);
    if (affected.empty()) return Refusal::emptySelection();
    std::vector<Vec3> positions = mesh.positions();
    // The set holds each vertex once, so a vertex shared by several selected elements moves by the
    // distance a single time.
    for (VertexIndex v : affected) positions[size_t(v)] += by;
    return mesh.withPositions(std::move(positions));
}

Refusable<Mesh> transformElements(const Mesh& mesh, const MeshSelection& selection, const Mat4& matrix) {
    const std::set<VertexIndex> affected = selection.affectedVertices(mesh);
    if (affected.empty()) return Refusal::emptySelection();
    std::vector<Vec3> positions = mesh.positions();
    for (VertexIndex v : affected) {
        const Vec3 moved = matrix.transformPoint(Vec3d(positions[size_t(v)])).toFloat();
        // Testing after the conversion to float also catches results that are finite in double but
        // too large for float, such as 1e39.
        if (isFinite(moved)) positions[size_t(v)] = moved;
    }
    return mesh.withPositions(std::move(positions));
}

namespace {

// The mesh without the removed faces and without the vertices in `removedVertices` or left without a
// face by the removal (vertices that had no face before are kept), renumbered in order.
Mesh removeFaces(const Mesh& mesh, const std::vector<uint8_t>& removedFace, std::vector<uint8_t> removedVertex) {
    const size_t vertexCount = mesh.vertexCount();
    // Two flags are needed to tell a vertex that lost its last face, which goes, from one that was
    // loose all along, which stays.
    std::vector<uint8_t> usedBefore(vertexCount, 0), usedAfter(vertexCount, 0);
    for (size_t f = 0; f < mesh.faceCount(); ++f)
        for (VertexIndex v : mesh.face(f)) {
            // Out-of-range corners have no flag to set, so they are passed over here.
            if (v < 0 || size_t(v) >= vertexCount) continue;
            usedBefore[size_t(v)] = 1;
            if (!removedFace[f]) usedAfter[size_t(v)] = 1;
        }
    std::vector<VertexIndex> remap(vertexCount, -1);
    std::vector<Vec3> positions;
    positions.reserve(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v) {
        // Survivors close up in order: dropping vertex 1 of 5 gives remap 0, -1, 1, 2, 3. A kept
        // face must not use a vertex flagged as removed, or its corner would become -1; callers
        // flag such faces too.
        if (removedVertex[v] || (usedBefore[v] && !usedAfter[v])) continue;
        remap[v] = VertexIndex(positions.size());
        positions.push_back(mesh.positions()[v]);
    }
    FaceList faces;
    faces.reserve(mesh.faceCount(), mesh.faces().cornerCount());
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        if (removedFace[f]) continue;
        faces.beginFace();
        // faces with an out-of-range corner keep it as it was (shifted out of range all the same)
        for (VertexIndex v : mesh.face(f))
            faces.pushCorner(v >= 0 && size_t(v) < vertexCount ? remap[size_t(v)] : v);
    }
    return Mesh(std::move(positions), std::move(faces), mesh.smoothShading());
}

}  // namespace

Refusable<Mesh> deleteElements(const Mesh& mesh, const MeshSelection& selection, ElementMode mode) {
    std::vector<uint8_t> removedFace(mesh.faceCount(), 0);
    // Stays all zero in edge and face mode, where vertices go only by losing their last face.
    std::vector<uint8_t> removedVertex(mesh.vertexCount(), 0);
    switch (mode) {
        case ElementMode::vertex: {
            const std::set<VertexIndex> affected = selection.affectedVertices(mesh);
            if (affected.empty()) return Refusal::emptySelection();
            for (VertexIndex v : affected) removedVertex[size_t(v)] = 1;
            // Each face touching a removed vertex must be flagged as well, because removeFaces
            // does not derive this itself.
            for (size_t f = 0; f < mesh.faceCount(); ++f)
                for (VertexIndex v : mesh.face(f))
                    if (v >= 0 && size_t(v) < mesh.vertexCount() && removedVertex[size_t(v)]) removedFace[f] = 1;
            break;
        }
        case ElementMode::edge: {
            const std::set<EdgeKey> edges = selection.selectedEdges(mesh);
            if (edges.empty()) return Refusal::emptySelection();
            for (size_t f = 0; f < mesh.faceCount(); ++f) {
                // The modulo adds the closing edge, so a quad's corner 3 pairs with corner 0.
                // EdgeKey is undirected, so the face's winding doesn't matter.
                Face face = mesh.face(f);
                for (size_t k = 0; k < face.size() && !removedFace[f]; ++k)
                    if (edges.count(EdgeKey(face[k], face[(k + 1) % face.size()]))) removedFace[f] = 1;
            }
            break;
        }
        case ElementMode::face: {
            const std::set<int32_t> faces = selection.selectedFaces(mesh);
            if (faces.empty()) return Refusal::emptySelection();
            for (int32_t f : faces) removedFace[size_t(f)] = 1;
            break;
        }
    }
    return removeFaces(mesh, removedFace, std::move(removedVertex));
}

}  // namespace glyptane
