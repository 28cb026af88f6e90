/*
 * Cuts faces into smaller ones, as fan triangles or as one quad per corner around a new centre
 * vertex. Both forms of subdivide pick the faces that can be split and pass them to splitFaces,
 * where Split first creates the new vertices and the face list is then written from them.
 * Midpoints are shared through an edge table, so adjoining faces meet at the same vertex. Unchosen
 * neighbours take those midpoints in as extra corners and are rotated so that fanning them from
 * the first corner gives the best triangles.
 */
#include "geometry/MeshSplit.h"

#include <algorithm>

#include "geometry/EdgeTable.h"

namespace glyptane {

namespace {

// Split reads the position of each corner without a range check of its own, so a face with a
// corner outside the mesh has to be turned away here.
bool splittable(Face face, int64_t vertexCount) {
    if (face.size() < 3) return false;
    for (VertexIndex v : face)
        if (v < 0 || v >= vertexCount) return false;
    return true;
}

Vec3 midpoint(Vec3 a, Vec3 b) { return ((Vec3d(a) + Vec3d(b)) * 0.5).toFloat(); }

// The split of the chosen faces (ascending): the new vertices, and for each chosen face its centroid and
// the midpoint of each of its edges.
struct Split {
    std::vector<Vec3> positions;
    EdgeTable edges;
    // Indexed by the id the edge table returns, so it must gain exactly one entry whenever an
    // insert reports a new edge.
    std::vector<VertexIndex> midpointOfEdge;  // by edge id
    std::vector<VertexIndex> centroid;        // by chosen face (in the order given)
    std::vector<uint32_t> cornerStart;        // by chosen face: its first entry in cornerMidpoint
    std::vector<VertexIndex> cornerMidpoint;  // midpoint of the edge leaving each corner

    // New vertices go after the existing ones, so old indices stay valid. Splitting [0,1,2] in a
    // mesh of three vertices adds centroid 3 and then midpoints 4, 5 and 6 for edges 0-1, 1-2 and
    // 2-0.
    Split(const Mesh& mesh, const std::vector<uint32_t>& chosen) : positions(mesh.positions()) {
        for (uint32_t f : chosen) {
            Face face = mesh.face(f);
            centroid.push_back(VertexIndex(positions.size()));
            positions.push_back(mesh.faceCentroid(f));
            cornerStart.push_back(uint32_t(cornerMidpoint.size()));
            for (size_t k = 0; k < face.size(); ++k) {
                const VertexIndex a = face[k], b = face[(k + 1) % face.size()];
                bool isNew = false;
                const uint32_t id = edges.insert(EdgeKey(a, b), isNew);
                if (isNew) {
                    midpointOfEdge.push_back(VertexIndex(positions.size()));
                    positions.push_back(midpoint(positions[size_t(a)], positions[size_t(b)]));
                }
                cornerMidpoint.push_back(midpointOfEdge[id]);
            }
        }
    }

    // Quad k of chosen face i (with corners face).
    std::array<VertexIndex, 4> quad(size_t i, Face face, size_t k) const {
        // Runs corner, midpoint of the leaving edge, centroid, midpoint of the arriving edge,
        // which keeps the winding of the face. With centroid 3 and midpoints 4, 5, 6, face [0,1,2]
        // gives [0,4,3,6], [1,5,3,4] and [2,6,3,5]. Adding n before subtracting 1 keeps the
        // unsigned index from wrapping at k = 0.
        const size_t n = face.size();
        const VertexIndex* m = cornerMidpoint.data() + cornerStart[i];
        return {face[k], m[k], centroid[i], m[(k + n - 1) % n]};
    }
};

Mesh splitFaces(const Mesh& mesh, const std::vector<uint32_t>& chosen, const std::vector<uint8_t>& isChosen,
                std::set<int32_t>* resultFaces) {
    Split split(mesh, chosen);
    std::vector<int32_t> chosenSlot(mesh.faceCount(), -1);
    for (size_t i = 0; i < chosen.size(); ++i) chosenSlot[chosen[i]] = int32_t(i);

    FaceList out;
    // Upper bounds: a chosen face yields one quad, so four corners, for each of its corners, and
    // another face at most doubles its corners.
    out.reserve(mesh.faceCount() + split.cornerMidpoint.size(), mesh.faces().cornerCount() * 4);
    std::vector<VertexIndex> corners;
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        Face face = mesh.face(f);
        if (chosenSlot[f] >= 0) {
            // Quad 0 takes the slot of the face it came from and the other quads wait until the
            // end, so no existing face changes its index.
            const auto q = split.quad(size_t(chosenSlot[f]), face, 0);
            out.push_back(Face(q.data(), 4));
            continue;
        }
        if (isChosen[f] || split.edges.size() == 0) {  // chosen but not splittable
            out.push_back(face);
            continue;
        }
        // Without the shared midpoints the surface would have a gap in its connectivity along the
        // split edge. If edge 1-2 has midpoint 7, the neighbour [0,1,2,3] becomes [0,1,7,2,3].
        corners.clear();
        bool inserted = false;
        for (size_t k = 0; k < face.size(); ++k) {
            corners.push_back(face[k]);
            const uint32_t id = split.edges.find(EdgeKey(face[k], face[(k + 1) % face.size()]));
            if (id != EdgeTable::kNone && face.size() >= 2) {
                corners.push_back(split.midpointOfEdge[id]);
                inserted = true;
            }
        }
        // Needs the extended positions, since the inserted midpoints lie beyond the vertices of
        // the source mesh.
        if (inserted) corners = fanQualityRotation(Face(corners), split.positions);
        out.push_back(Face(corners));
    }
    for (size_t i = 0; i < chosen.size(); ++i) {
        Face face = mesh.face(chosen[i]);
        if (resultFaces) resultFaces->insert(int32_t(chosen[i]));
        for (size_t k = 1; k < face.size(); ++k) {
            // The size is read before the quad is appended, so it is the index that quad is about
            // to get.
            if (resultFaces) resultFaces->insert(int32_t(out.size()));
            const auto q = split.quad(i, face, k);
            out.push_back(Face(q.data(), 4));
        }
    }
    return Mesh(std::move(split.positions), std::move(out), mesh.smoothShading());
}

}  // namespace

Mesh triangulate(const Mesh& mesh) {
    FaceList out;
    out.reserve(mesh.triangleCount(), mesh.triangleCount() * 3);
    for (Face face : mesh.faces()) {
        // n corners give n - 2 triangles, and a face with fewer than 3 gives none. Comparing k + 1
        // with the size, rather than k with size - 1, avoids unsigned wrap-around on an empty
        // face.
        for (size_t k = 1; k + 1 < face.size(); ++k) {
            const VertexIndex triangle[3] = {face[0], face[k], face[k + 1]};
            out.push_back(Face(triangle, 3));
        }
    }
    return mesh.withFaces(std::move(out));
}

Mesh subdivide(const Mesh& mesh) {
    const auto vertexCount = int64_t(mesh.vertexCount());
    std::vector<uint32_t> chosen;
    std::vector<uint8_t> isChosen(mesh.faceCount(), 1);
    for (size_t f = 0; f < mesh.faceCount(); ++f)
        if (splittable(mesh.face(f), vertexCount)) chosen.push_back(uint32_t(f));
    if (chosen.empty()) return mesh;
    return splitFaces(mesh, chosen, isChosen, nullptr);
}

SubdivideResult subdivide(const Mesh& mesh, const std::set<int32_t>& faces) {
    const auto vertexCount = int64_t(mesh.vertexCount());
    std::vector<uint32_t> chosen;
    std::vector<uint8_t> isChosen(mesh.faceCount(), 0);
    std::set<int32_t> inRange;
    for (int32_t f : faces) {
        if (f < 0 || size_t(f) >= mesh.faceCount()) continue;
        inRange.insert(f);
        isChosen[size_t(f)] = 1;
        if (splittable(mesh.face(size_t(f)), vertexCount)) chosen.push_back(uint32_t(f));
    }
    if (chosen.empty()) return {mesh, inRange};
    // The result starts with the in-range faces, so a chosen face that can't be split stays in the
    // set; splitFaces adds the indices of the new quads.
    SubdivideResult result{Mesh(), inRange};
    result.mesh = splitFaces(mesh, chosen, isChosen, &result.faces);
    return result;
}

// Tries each corner as the fan's start and keeps the one whose smallest triangle is largest. For
// [a,m,b,c] with m midway between a and b, starting at a gives the flat triangle a,m,b with area
// 0, while starting at m gives m,b,c and m,c,a, so the result is [m,b,c,a].
std::vector<VertexIndex> fanQualityRotation(Face face, std::span<const Vec3> positions) {
    std::vector<VertexIndex> corners(face.begin(), face.end());
    const size_t n = corners.size();
    if (n < 4) return corners;
    for (VertexIndex v : corners)
        if (v < 0 || size_t(v) >= positions.size()) return corners;
    size_t best = 0;
    double bestValue = -1;
    for (size_t s = 0; s < n; ++s) {
        const Vec3d a(positions[size_t(corners[s])]);
        double smallest = -1;
        for (size_t k = 1; k + 1 < n; ++k) {
            const Vec3d b(positions[size_t(corners[(s + k) % n])]);
            const Vec3d c(positions[size_t(corners[(s + k + 1) % n])]);
            // Twice the triangle's area; the factor is the same for every candidate, so the
            // comparison is unaffected.
            const double area = length(cross(b - a, c - a));
            if (smallest < 0 || area < smallest) smallest = area;
        }
        // The strict comparison lets the earliest start win a tie, so a face whose first corner is
        // already as good as the others isn't rotated.
        if (smallest > bestValue) {
            bestValue = smallest;
            best = s;
        }
    }
    std::rotate(corners.begin(), corners.begin() + std::ptrdiff_t(best), corners.end());
    return corners;
}

}  // namespace glyptane
