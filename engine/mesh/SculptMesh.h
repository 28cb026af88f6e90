#pragma once
// SculptMesh: an object's mesh in the form strokes work on (object space).
//
// Takes a Mesh whose face indices are all valid (the readers guarantee it). Keeps:
// - positions, edited in place by brushes;
// - the faces, unchanged (shared with the source mesh);
// - triangles: the fan of every face, (a, b, c), (a, c, d), ... in face order, with each face's first
//   triangle (faceTriangleStart, one entry more than faces);
// - face normals: Newell's normal of the polygon, not normalised (length = twice the area);
// - vertex normals: the normalised sum of the normals of the faces around the vertex (a face counts once
//   per corner), or (0, 0, 0) when that sum is 1e-12 long or less;
// - vertex-to-face lists and vertex neighbours (both directions of every face edge, each neighbour once,
//   in ascending order, never the vertex itself).
// renewNormals recomputes what moving some vertices changed and reports it.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/Mesh.h"

namespace glyptane::engine {

// Newell's normal of the polygon (summed in double): length twice the area, direction by the winding.
Vec3 newellNormal(const Vec3* positions, Face face);
// The normalised sum, or zero when it is 1e-12 long or less.
Vec3 normalizedSum(Vec3d sum);

class SculptMesh {
public:
    explicit SculptMesh(const Mesh& mesh);

    size_t vertexCount() const { return positions_.size(); }
    size_t faceCount() const { return faces_.faceCount(); }
    size_t triangleCount() const { return triangles_.size(); }
    bool smoothShading() const { return faces_.smoothShading(); }

    std::vector<Vec3>& positions() { return positions_; }
    const std::vector<Vec3>& positions() const { return positions_; }
    Face face(size_t f) const { return faces_.face(f); }
    const std::vector<std::array<uint32_t, 3>>& triangles() const { return triangles_; }
    const std::vector<uint32_t>& faceTriangleStart() const { return faceTriangleStart_; }
    const std::vector<Vec3>& faceNormals() const { return faceNormals_; }
    const std::vector<Vec3>& vertexNormals() const { return vertexNormals_; }
    std::span<const uint32_t> facesOf(uint32_t v) const {
        return {vertexFaces_.data() + vertexFaceStart_[v], vertexFaceStart_[v + 1] - vertexFaceStart_[v]};
    }
    std::span<const uint32_t> neighboursOf(uint32_t v) const {
        return {neighbours_.data() + neighbourStart_[v], neighbourStart_[v + 1] - neighbourStart_[v]};
    }

    // After the given vertices moved: every face around them gets a new normal (listed in renewedFaces),
    // and every vertex of those faces a new vertex normal (listed in changedVertices). Both lists are
    // replaced, without repeats, in the order first met.
    void renewNormals(std::span<const uint32_t> moved, std::vector<uint32_t>& renewedFaces,
                      std::vector<uint32_t>& changedVertices);

    // The current shape as a mesh value: these positions, the source's faces (shared) and shading flag.
    Mesh toMesh() const { return faces_.withPositions(positions_); }

private:
    Mesh faces_;  // the source mesh: its faces and shading flag (positions live in positions_)
    std::vector<Vec3> positions_;
    std::vector<std::array<uint32_t, 3>> triangles_;
    std::vector<uint32_t> faceTriangleStart_;
    std::vector<Vec3> faceNormals_;
    std::vector<Vec3> vertexNormals_;
    std::vector<uint32_t> vertexFaceStart_, vertexFaces_;
    std::vector<uint32_t> neighbourStart_, neighbours_;
    // renewNormals's marks of what it has listed, all clear between calls
    std::vector<uint8_t> faceListed_, vertexListed_;
};

}  // namespace glyptane::engine
