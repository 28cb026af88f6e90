/*
 * Reverses the corner order of faces, either on request or so that neighbours agree. Both forms of
 * flipNormals flag the faces to turn and rebuild the list through one helper. recalculateNormals
 * spreads over a patch, turning neighbours as it reaches them, and then settles the whole patch by
 * the sign of its volume. Faces are written back in their old order, so a face keeps its index.
 */
#include "geometry/MeshOrientation.h"

#include <algorithm>
#include <deque>

#include "geometry/MeshTopology.h"

namespace glyptane {

namespace {

// The faces with the chosen ones reversed.
FaceList reversedWhere(const FaceList& faces, const std::vector<uint8_t>& reverse) {
    // A reversed face also starts at its former last corner: [0,1,2,3] becomes [3,2,1,0], so a fan
    // from the first corner uses diagonal 3-1 instead of 0-2.
    FaceList out;
    out.reserve(faces.size(), faces.cornerCount());
    for (size_t f = 0; f < faces.size(); ++f) {
        Face face = faces[f];
        out.beginFace();
        if (reverse[f] && face.size() >= 2) {
            for (size_t k = face.size(); k-- > 0;) out.pushCorner(face[k]);
        } else {
            for (VertexIndex v : face) out.pushCorner(v);
        }
    }
    return out;
}

// True when the face runs from a to b somewhere along its corners.
bool hasDirectedEdge(Face face, VertexIndex a, VertexIndex b) {
    for (size_t k = 0; k < face.size(); ++k)
        if (face[k] == a && face[(k + 1) % face.size()] == b) return true;
    return false;
}

}  // namespace

Mesh flipNormals(const Mesh& mesh) {
    return mesh.withFaces(reversedWhere(mesh.faces(), std::vector<uint8_t>(mesh.faceCount(), 1)));
}

Mesh flipNormals(const Mesh& mesh, const std::set<int32_t>& faces) {
    std::vector<uint8_t> reverse(mesh.faceCount(), 0);
    bool any = false;
    for (int32_t f : faces) {
        if (f < 0 || size_t(f) >= mesh.faceCount()) continue;
        reverse[size_t(f)] = 1;
        any = true;
    }
    if (!any) return mesh;
    return mesh.withFaces(reversedWhere(mesh.faces(), reverse));
}

Mesh recalculateNormals(const Mesh& mesh) {
    // Built once from the unreversed mesh. It stays valid during the search because reversing a
    // face changes the direction of its edges, not which edges it has.
    const MeshTopology topology(mesh);
    const auto& positions = mesh.positions();
    const auto vertexCount = int64_t(positions.size());
    const size_t faceCount = mesh.faceCount();

    // Working copy of the corners: faces are reversed in place as the search goes.
    std::vector<std::vector<VertexIndex>> corners(faceCount);
    for (size_t f = 0; f < faceCount; ++f) corners[f].assign(mesh.face(f).begin(), mesh.face(f).end());
    auto reverse = [&](size_t f) {
        if (corners[f].size() >= 2) std::reverse(corners[f].begin(), corners[f].end());
    };

    std::vector<uint8_t> visited(faceCount, 0);
    std::vector<uint32_t> component;
    std::deque<uint32_t> queue;
    for (size_t seed = 0; seed < faceCount; ++seed) {
        if (visited[seed]) continue;
        visited[seed] = 1;
        component.clear();
        queue.push_back(uint32_t(seed));
        while (!queue.empty()) {
            const uint32_t f = queue.front();
            queue.pop_front();
            component.push_back(f);
            const auto& face = corners[f];
            for (size_t k = 0; k < face.size(); ++k) {
                const VertexIndex a = face[k], b = face[(k + 1) % face.size()];
                const auto& users = topology.facesOf(EdgeKey(a, b));
                if (users.size() != 2) continue;
                const uint32_t other = users[0] == f ? users[1] : users[0];
                if (other == f || visited[other]) continue;
                // Faces that agree run a shared edge in opposite directions. [0,1,2] and [0,1,3]
                // both run 0 to 1, so the second becomes [3,1,0]. This has to happen before the
                // face leaves the queue, because its own neighbours are compared with its
                // corrected corners.
                if (hasDirectedEdge(Face(corners[other]), a, b)) reverse(other);
                visited[other] = 1;
                queue.push_back(other);
            }
        }
        // Each fan triangle adds six times the signed volume of its tetrahedron with the origin.
        // Only the sign matters, so nothing is divided; a sum of zero leaves the patch as it is.
        double volume = 0;
        for (uint32_t f : component) {
            const auto& face = corners[f];
            for (size_t k = 1; k + 1 < face.size(); ++k) {
                const VertexIndex a = face[0], b = face[k], c = face[k + 1];
                if (a < 0 || a >= vertexCount || b < 0 || b >= vertexCount || c < 0 || c >= vertexCount) continue;
                volume += dot(Vec3d(positions[size_t(a)]), cross(Vec3d(positions[size_t(b)]), Vec3d(positions[size_t(c)])));
            }
        }
        if (volume < 0)
            for (uint32_t f : component) reverse(f);
    }

    FaceList out;
    out.reserve(faceCount, mesh.faces().cornerCount());
    for (const auto& face : corners) out.push_back(Face(face));
    return mesh.withFaces(std::move(out));
}

}  // namespace glyptane
