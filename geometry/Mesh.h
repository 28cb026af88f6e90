#pragma once
// Mesh: the editable polygon mesh, a value over shared buffers.
//
// Positions (float, mm, object space) and faces (polygons of signed vertex indices, counter-clockwise
// seen from outside) live in two immutable, reference-counted buffers. Copying a Mesh copies two
// pointers; every change builds a new buffer, so copies never see each other's edits and the undo
// history can tell shared buffers apart by identity (bufferIdentity).
//
// Nothing derived (topology, normals, triangles) is cached inside a Mesh: each is one pass over the
// faces, computed when asked.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "geometry/Math.h"
#include "geometry/MeshTypes.h"

namespace glyptane {

using Face = std::span<const VertexIndex>;  // one polygon's indices, in winding order

// Polygons stored compactly: offsets[i]..offsets[i + 1] delimit face i in indices.
class FaceList {
public:
    FaceList() = default;
    FaceList(std::initializer_list<std::initializer_list<VertexIndex>> faces);

    size_t size() const { return offsets_.size() - 1; }
    bool empty() const { return size() == 0; }
    Face operator[](size_t i) const { return {indices_.data() + offsets_[i], offsets_[i + 1] - offsets_[i]}; }
    size_t cornerCount() const { return indices_.size(); }

    // Faces of `size` corners each, taken in order from corners (a remainder shorter than size is
    // dropped). No copy of the corners is made.
    static FaceList uniform(std::vector<VertexIndex> corners, uint32_t size);

    void reserve(size_t faces, size_t corners);
    // Appends every face of other with each index increased by shift; reversed appends each face with
    // its corners in reverse order.
    void append(const FaceList& other, VertexIndex shift = 0, bool reversed = false);
    void push_back(Face face);
    void push_back(std::initializer_list<VertexIndex> face) { push_back(Face(face.begin(), face.size())); }
    // Appends one face whose corners the caller then pushes with pushCorner.
    void beginFace() { offsets_.push_back(offsets_.back()); }
    void pushCorner(VertexIndex v) {
        indices_.push_back(v);
        ++offsets_.back();
    }

    const std::vector<uint32_t>& offsets() const { return offsets_; }
    const std::vector<VertexIndex>& indices() const { return indices_; }
    // Corner indices for in-place rewriting (same face structure).
    std::vector<VertexIndex>& mutableIndices() { return indices_; }

    friend bool operator==(const FaceList&, const FaceList&) = default;

    struct Iterator {
        const FaceList* list;
        size_t i;
        Face operator*() const { return (*list)[i]; }
        Iterator& operator++() {
            ++i;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return i != o.i; }
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

private:
    std::vector<uint32_t> offsets_{0};
    std::vector<VertexIndex> indices_;
};

class Mesh {
public:
    Mesh();
    Mesh(std::vector<Vec3> positions, FaceList faces, bool smoothShading = false);
    // A mesh whose faces are the given triangles one by one.
    static Mesh fromTriangles(std::vector<Vec3> positions, const std::vector<std::array<VertexIndex, 3>>& triangles,
                              bool smoothShading = false);

    const std::vector<Vec3>& positions() const { return *positions_; }
    const FaceList& faces() const { return *faces_; }
    bool smoothShading() const { return smoothShading_; }
    size_t vertexCount() const { return positions_->size(); }
    size_t faceCount() const { return faces_->size(); }
    Face face(size_t i) const { return (*faces_)[i]; }

    // Copies sharing the untouched buffer.
    Mesh withPositions(std::vector<Vec3> positions) const;
    Mesh withFaces(FaceList faces) const;
    Mesh withSmoothShading(bool smooth) const;

    // Identity of the shared storage, stable while shared and distinct for distinct buffers.
    const void* positionBufferIdentity() const { return positions_.get(); }
    const void* faceBufferIdentity() const { return faces_.get(); }
    size_t positionCapacity() const { return positions_->capacity(); }

    // Same contents (not necessarily the same buffers).
    friend bool operator==(const Mesh& a, const Mesh& b);

    // --- derived quantities (pure; out-of-range corners are skipped) ---

    // Problems as text lines ("Vertex 3 has a non-finite position", "Face 0 has duplicate indices", ...);
    // empty when the mesh is valid.
    std::vector<std::string> validate() const;
    // Newell normal of face i, unnormalised: its length is twice the face's area.
    Vec3d faceNewellNormal(size_t i) const;
    // Newell normal of face i, normalised; zero when its length is 1e-12 or less.
    Vec3 faceNormal(size_t i) const;
    // Plain average of the corners; (0, 0, 0) for an empty face.
    Vec3 faceCentroid(size_t i) const;
    // Per vertex: the normalised sum of the Newell normals of the faces (3+ corners) using it, once per corner.
    std::vector<Vec3> vertexNormals() const;
    BoundingBox bounds() const;
    // Sum over faces of max(n - 2, 0).
    size_t triangleCount() const;
    // The fan rule, the single triangulation of the kernel: face [c0 .. c(n-1)] gives (c0, ck, c(k+1))
    // for k = 1 .. n-2, faces in order; faces with fewer than 3 corners give none.
    std::vector<std::array<VertexIndex, 3>> fanTriangles() const;
    TriangleMesh triangleMesh() const;
    // Sum of a . (b x c) over fan triangles, in double, divided by 6; positive for a closed outward mesh.
    double signedVolume() const;
    // Every position p becomes M (p, 1) (divided by w unless w is 0 or 1); with a negative determinant
    // every face of 2+ indices is reversed so faces stay outward.
    Mesh transformed(const Mat4& matrix) const;
    // The edges of face i: consecutive pairs including last-to-first.
    std::vector<EdgeKey> faceEdges(size_t i) const;

private:
    std::shared_ptr<const std::vector<Vec3>> positions_;
    std::shared_ptr<const FaceList> faces_;
    bool smoothShading_ = false;
};

// The fan triangles of one polygon, appended to out (the same rule as Mesh::fanTriangles).
void appendFanTriangles(Face face, std::vector<std::array<VertexIndex, 3>>& out);

}  // namespace glyptane
