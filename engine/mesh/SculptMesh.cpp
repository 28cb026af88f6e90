#include "engine/mesh/SculptMesh.h"

#include <algorithm>
#include <cmath>

namespace glyptane::engine {

Vec3 newellNormal(const Vec3* positions, Face face) {
    double x = 0, y = 0, z = 0;
    const size_t n = face.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec3 a = positions[face[i]];
        const Vec3 b = positions[face[i + 1 == n ? 0 : i + 1]];
        x += (double(a.y) - b.y) * (double(a.z) + b.z);
        y += (double(a.z) - b.z) * (double(a.x) + b.x);
        z += (double(a.x) - b.x) * (double(a.y) + b.y);
    }
    return {float(x), float(y), float(z)};
}

Vec3 normalizedSum(Vec3d sum) {
    const double l = length(sum);
    return l > 1e-12 ? (sum / l).toFloat() : Vec3{};
}

namespace {

Vec3 vertexNormal(std::span<const uint32_t> faces, const std::vector<Vec3>& faceNormals) {
    Vec3d sum;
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
        triangleCount += face.size() >= 3 ? face.size() - 2 : 0;
        faceNormals_[f] = newellNormal(positions_.data(), face);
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
        std::vector<uint32_t> fill(vertexFaceStart_.begin(), vertexFaceStart_.end() - 1);
        for (size_t f = 0; f < F; ++f)
            for (VertexIndex v : mesh.face(f)) vertexFaces_[fill[size_t(v)]++] = uint32_t(f);
    }

    // neighbours: the corners before and after every corner, gathered per vertex through its faces
    neighbourStart_.assign(V + 1, 0);
    std::vector<uint32_t> gathered;
    neighbours_.reserve(vertexFaces_.size() * 2);
    for (size_t v = 0; v < V; ++v) {
        gathered.clear();
        for (uint32_t f : facesOf(uint32_t(v))) {
            Face face = mesh.face(f);
            const size_t n = face.size();
            for (size_t k = 0; k < n; ++k) {
                if (size_t(face[k]) != v) continue;
                gathered.push_back(uint32_t(face[(k + n - 1) % n]));
                gathered.push_back(uint32_t(face[(k + 1) % n]));
            }
        }
        std::sort(gathered.begin(), gathered.end());
        gathered.erase(std::unique(gathered.begin(), gathered.end()), gathered.end());
        for (uint32_t w : gathered)
            if (w != v) neighbours_.push_back(w);
        neighbourStart_[v + 1] = uint32_t(neighbours_.size());
    }

    vertexNormals_.resize(V);
    for (size_t v = 0; v < V; ++v) vertexNormals_[v] = vertexNormal(facesOf(uint32_t(v)), faceNormals_);

    faceStamp_.assign(F, 0);
    vertexStamp_.assign(V, 0);
}

uint32_t SculptMesh::nextStamp() {
    if (++stamp_ == 0) {
        std::fill(faceStamp_.begin(), faceStamp_.end(), 0);
        std::fill(vertexStamp_.begin(), vertexStamp_.end(), 0);
        stamp_ = 1;
    }
    return stamp_;
}

void SculptMesh::renewNormals(std::span<const uint32_t> moved, std::vector<uint32_t>& renewedFaces,
                              std::vector<uint32_t>& changedVertices) {
    renewedFaces.clear();
    changedVertices.clear();
    const uint32_t stamp = nextStamp();
    for (uint32_t v : moved) {
        for (uint32_t f : facesOf(v)) {
            if (faceStamp_[f] == stamp) continue;
            faceStamp_[f] = stamp;
            renewedFaces.push_back(f);
            faceNormals_[f] = newellNormal(positions_.data(), faces_.face(f));
        }
    }
    for (uint32_t f : renewedFaces) {
        for (VertexIndex corner : faces_.face(f)) {
            const auto v = uint32_t(corner);
            if (vertexStamp_[v] == stamp) continue;
            vertexStamp_[v] = stamp;
            changedVertices.push_back(v);
            vertexNormals_[v] = vertexNormal(facesOf(v), faceNormals_);
        }
    }
}

}  // namespace glyptane::engine
