/*
 * Builds the lookup tables that sculpting needs from a mesh, then keeps its normals up to date as
 * vertices move. The constructor fills flat arrays in which a start table with one extra entry
 * marks each item's range, and later steps read the earlier ones: neighbours come from the
 * vertex-to-face lists, vertex normals from the face normals. Callers write new positions first
 * and then call renewNormals, which touches just the surroundings of the moved vertices. The
 * connectivity stays fixed throughout.
 */
#include "engine/mesh/SculptMesh.h"

#include <algorithm>
#include <cmath>

namespace glyptane::engine {

namespace {

// Newell's sums over the polygon's edges in corner order, each corner widened to double once.
inline Vec3 newellOf(const Vec3* positions, const VertexIndex* corners, size_t n) {
    // An empty polygon has no first corner to read below.
    if (n == 0) return {};
    double x = 0, y = 0, z = 0;
    const Vec3d first(positions[corners[0]]);
    Vec3d a = first;
    for (size_t i = 1; i <= n; ++i) {
        // The step i == n returns to the first corner, which closes the polygon.
        const Vec3d b = i < n ? Vec3d(positions[corners[i]]) : first;
        x += (a.y - b.y) * (a.z + b.z);
        y += (a.z - b.z) * (a.x + b.x);
        // For the unit square (0,0) (1,0) (1,1) (0,1) the edges add 0, 0, 2 and 0 here, so z is 2,
        // twice the area.
        z += (a.x - b.x) * (a.y + b.y);
        a = b;
    }
    return {float(x), float(y), float(z)};
}

}  // namespace

Vec3 newellNormal(const Vec3* positions, Face face) {
    return newellOf(positions, face.data(), face.size());
}

Vec3 normalizedSum(Vec3d sum) {
    const double l = length(sum);
    // The test also fails for a NaN length, so such a sum gives zero too instead of spreading NaN.
    return l > 1e-12 ? (sum / l).toFloat() : Vec3{};
}

namespace {

Vec3 vertexNormal(std::span<const uint32_t> faces, const std::vector<Vec3>& faceNormals) {
    Vec3d sum;
    // Face normals carry their area, so larger faces pull the vertex normal more strongly.
    for (uint32_t f : faces) sum += Vec3d(faceNormals[f]);
    return normalizedSum(sum);
}

}  // namespace

SculptMesh::SculptMesh(const Mesh& mesh) : faces_(mesh), positions_(mesh.positions()) {
    const size_t V = positions_.size();
    const size_t F = mesh.faceCount();

    faceTriangleStart_.resize(F + 1);
    faceNormals_.resize(F);
    vertexFaceStart_.assign(V + 1, 0);
    size_t triangleCount = 0;
    for (size_t f = 0; f < F; ++f) {
        Face face = mesh.face(f);
        faceTriangleStart_[f] = uint32_t(triangleCount);
        // The sizes are unsigned, so without the check a face of two corners or fewer would wrap
        // or add a bogus count. The fan loop below emits nothing for such faces either.
        triangleCount += face.size() >= 3 ? face.size() - 2 : 0;
        faceNormals_[f] = newellNormal(positions_.data(), face);
        // Counted one slot late so that the running sum below yields start positions: counts 1, 2,
        // 2 are stored as 0, 1, 2, 2 and become 0, 1, 3, 5.
        for (VertexIndex v : face) ++vertexFaceStart_[size_t(v) + 1];
    }
    faceTriangleStart_[F] = uint32_t(triangleCount);

    triangles_.resize(triangleCount);
    for (size_t f = 0; f < F; ++f) {
        Face face = mesh.face(f);
        uint32_t t = faceTriangleStart_[f];
        for (size_t k = 1; k + 1 < face.size(); ++k) triangles_[t++] = {uint32_t(face[0]), uint32_t(face[k]), uint32_t(face[k + 1])};
    }

    // vertex -> faces, once per corner, faces ascending
    for (size_t v = 0; v < V; ++v) vertexFaceStart_[v + 1] += vertexFaceStart_[v];
    vertexFaces_.resize(vertexFaceStart_[V]);
    {
        // A copy of the starts serves as write cursors, since the starts themselves must survive
        // for facesOf, which is used right after.
        std::vector<uint32_t> fill(vertexFaceStart_.begin(), vertexFaceStart_.end() - 1);
        for (size_t f = 0; f < F; ++f)
            for (VertexIndex v : mesh.face(f)) vertexFaces_[fill[size_t(v)]++] = uint32_t(f);
    }

    // neighbours: the corners before and after every corner, gathered per vertex through its faces
    neighbourStart_.assign(V + 1, 0);
    std::vector<uint32_t> gathered;
    // Two per corner is an upper bound, because shared edges are merged below.
    neighbours_.reserve(vertexFaces_.size() * 2);
    for (size_t v = 0; v < V; ++v) {
        gathered.clear();
        for (uint32_t f : facesOf(uint32_t(v))) {
            Face face = mesh.face(f);
            const size_t n = face.size();
            for (size_t k = 0; k < n; ++k) {
                if (size_t(face[k]) != v) continue;
                // Adding n before subtracting keeps the unsigned index from wrapping at k = 0.
                gathered.push_back(uint32_t(face[(k + n - 1) % n]));
                gathered.push_back(uint32_t(face[(k + 1) % n]));
            }
        }
        std::sort(gathered.begin(), gathered.end());
        gathered.erase(std::unique(gathered.begin(), gathered.end()), gathered.end());
        // A face that repeats a corner in succession would otherwise make the vertex its own
        // neighbour.
        for (uint32_t w : gathered)
            if (w != v) neighbours_.push_back(w);
        neighbourStart_[v + 1] = uint32_t(neighbours_.size());
    }

    vertexNormals_.resize(V);
    for (size_t v = 0; v < V; ++v) vertexNormals_[v] = vertexNormal(facesOf(uint32_t(v)), faceNormals_);

    faceListed_.assign(F, 0);
    vertexListed_.assign(V, 0);
}

void SculptMesh::renewNormals(std::span<const uint32_t> moved, std::vector<uint32_t>& renewedFaces,
                              std::vector<uint32_t>& changedVertices) {
    renewedFaces.clear();
    changedVertices.clear();
    const uint32_t* offsets = faces_.faces().offsets().data();
    const VertexIndex* corners = faces_.faces().indices().data();
    // first the faces (marked while listed); then, reading each face's corners once, the vertices around
    // them and the faces' new normals (every vertex has moved by now); then the vertex normals in a loop of
    // their own. The listings store every face and vertex met and count only the unmarked ones, as the
    // marks hit and miss unpredictably; the lists are sized for everything met first.
    size_t met = 0;
    // Counts a face once for each time it is met, so it bounds the number of unique entries.
    for (uint32_t v : moved) met += vertexFaceStart_[v + 1] - vertexFaceStart_[v];
    renewedFaces.resize(met);
    {
        uint32_t* out = renewedFaces.data();
        uint8_t* listed = faceListed_.data();
        const uint32_t* faceList = vertexFaces_.data();
        size_t count = 0;
        for (uint32_t v : moved) {
            for (uint32_t k = vertexFaceStart_[v]; k < vertexFaceStart_[v + 1]; ++k) {
                const uint32_t f = faceList[k];
                // Stores first and decides after: a face already marked leaves count unchanged, so
                // the next store overwrites it. Meeting 0, 1, 0, 1 ends with count 2 and the list
                // 0, 1. count can't pass the number of earlier meetings, so the store stays within
                // met.
                out[count] = f;
                count += listed[f] ^ 1u;
                listed[f] = 1;
            }
        }
        renewedFaces.resize(count);
    }
    met = 0;
    for (uint32_t f : renewedFaces) met += offsets[f + 1] - offsets[f];
    changedVertices.resize(met);
    {
        uint32_t* out = changedVertices.data();
        uint8_t* listed = vertexListed_.data();
        const Vec3* positions = positions_.data();
        size_t count = 0;
        for (uint32_t f : renewedFaces) {
            const VertexIndex* first = corners + offsets[f];
            const uint32_t n = offsets[f + 1] - offsets[f];
            for (uint32_t c = 0; c < n; ++c) {
                const auto v = uint32_t(first[c]);
                out[count] = v;
                count += listed[v] ^ 1u;
                listed[v] = 1;
            }
            // Marks are cleared through the list just built, so the cost follows the size of the
            // edit and not of the mesh.
            faceListed_[f] = 0;
            faceNormals_[f] = newellOf(positions, first, n);
        }
        changedVertices.resize(count);
    }
    for (uint32_t v : changedVertices) {
        vertexListed_[v] = 0;
        // Needs every renewed face normal in place. The vertex may also touch faces that weren't
        // renewed, and their stored normals are still valid.
        vertexNormals_[v] = vertexNormal(facesOf(v), faceNormals_);
    }
}

}  // namespace glyptane::engine
