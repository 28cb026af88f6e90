#pragma once
// The vertex data an object is drawn with, kept in the module's memory so that the page uploads it (or a
// changed range of it) straight from there.
//
// Vertices are 6 floats (24 bytes): position, normal. Smooth-shaded: one vertex per mesh vertex with the
// vertex normal, and 32-bit indices of the fan triangles. Flat-shaded: three vertices per fan triangle,
// in triangle order, each with its face's normalised Newell normal (zero when degenerate); no indices.
//
// `upload` says what the device copy lacks: nothing, everything, or the vertex range [first, end).
#include <cstdint>
#include <span>
#include <vector>

#include "engine/mesh/SculptMesh.h"
#include "geometry/Mesh.h"

namespace glyptane::engine {

// What the device copy lacks: nothing, everything, a vertex range (the object record goes with it), or
// only the object record (a new world matrix).
enum class Upload : uint32_t { none = 0, whole = 1, range = 2, record = 3 };

struct RenderGeometry {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    bool smooth = true;
    Upload upload = Upload::whole;
    uint32_t firstVertex = 0, endVertex = 0;

    static RenderGeometry fromMesh(const Mesh& mesh);
    size_t vertexCount() const { return vertices.size() / 6; }

    // Rewrites what a sculpt dab changed: the changed vertices (smooth) or the triangles of the changed
    // faces (flat), and widens the pending range over them.
    void update(const SculptMesh& mesh, std::span<const uint32_t> changedVertices, std::span<const uint32_t> changedFaces);
    // The object record changed (the vertices did not).
    void recordChanged() {
        if (upload == Upload::none) upload = Upload::record;
    }
    // The device copy is up to date.
    void uploaded() { upload = Upload::none; }

private:
    void widen(uint32_t first, uint32_t end);
};

}  // namespace glyptane::engine
