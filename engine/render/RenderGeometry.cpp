/*
 * Turns meshes into the vertex and index arrays they are drawn with and tracks which part still
 * has to be uploaded. fromMesh builds everything; update then rewrites changed entries in place
 * from a SculptMesh and reports them to widen, which merges them into the pending range. Nothing
 * is resized by update, so the mesh must keep the vertex and triangle layout that fromMesh saw.
 */
#include "engine/render/RenderGeometry.h"

#include <algorithm>

namespace glyptane::engine {

namespace {

inline void put(float* out, Vec3 p, Vec3 n) {
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    out[3] = n.x;
    out[4] = n.y;
    out[5] = n.z;
}

}  // namespace

RenderGeometry RenderGeometry::fromMesh(const Mesh& mesh) {
    RenderGeometry g;
    g.smooth = mesh.smoothShading();
    const auto& positions = mesh.positions();
    const size_t F = mesh.faceCount();
    std::vector<Vec3> faceNormals(F);
    for (size_t f = 0; f < F; ++f) faceNormals[f] = newellNormal(positions.data(), mesh.face(f));
    const size_t triangles = mesh.triangleCount();
    if (g.smooth) {
        // the same sums, in the same order, as SculptMesh's vertex normals
        std::vector<Vec3d> sums(positions.size());
        // Face normals are added with the length newellNormal gives them; normalisation comes only
        // after the sum.
        for (size_t f = 0; f < F; ++f)
            for (VertexIndex v : mesh.face(f)) sums[size_t(v)] += Vec3d(faceNormals[f]);
        g.vertices.resize(positions.size() * 6);
        for (size_t v = 0; v < positions.size(); ++v) put(&g.vertices[v * 6], positions[v], normalizedSum(sums[v]));
        g.indices.reserve(triangles * 3);
        for (size_t f = 0; f < F; ++f) {
            Face face = mesh.face(f);
            // Fans each face from its first corner: a quad gives (0, 1, 2) and (0, 2, 3). Writing
            // k + 1 < size avoids unsigned wraparound for an empty face.
            for (size_t k = 1; k + 1 < face.size(); ++k) {
                g.indices.push_back(uint32_t(face[0]));
                g.indices.push_back(uint32_t(face[k]));
                g.indices.push_back(uint32_t(face[k + 1]));
            }
        }
    } else {
        g.vertices.resize(triangles * 18);
        float* out = g.vertices.data();
        for (size_t f = 0; f < F; ++f) {
            Face face = mesh.face(f);
            const Vec3 n = normalizedSum(Vec3d(faceNormals[f]));
            for (size_t k = 1; k + 1 < face.size(); ++k) {
                put(out, positions[size_t(face[0])], n);
                put(out + 6, positions[size_t(face[k])], n);
                put(out + 12, positions[size_t(face[k + 1])], n);
                out += 18;
            }
        }
    }
    g.upload = Upload::whole;
    return g;
}

// A pending whole upload already covers any range. From none or record the old bounds are stale
// and get replaced; otherwise the range grows to span both, so 10 .. 20 and 50 .. 60 become 10 ..
// 60.
void RenderGeometry::widen(uint32_t first, uint32_t end) {
    if (upload == Upload::whole) return;
    if (upload == Upload::none || upload == Upload::record) {
        upload = Upload::range;
        firstVertex = first;
        endVertex = end;
        return;
    }
    firstVertex = std::min(firstVertex, first);
    endVertex = std::max(endVertex, end);
}

// Smooth geometry reads only changedVertices and flat geometry only changedFaces, so the list
// matching the shading must be filled.
void RenderGeometry::update(const SculptMesh& mesh, std::span<const uint32_t> changedVertices,
                            std::span<const uint32_t> changedFaces) {
    const auto& positions = mesh.positions();
    if (smooth) {
        if (changedVertices.empty()) return;
        const auto& normals = mesh.vertexNormals();
        uint32_t low = UINT32_MAX, high = 0;
        for (uint32_t v : changedVertices) {
            put(&vertices[size_t(v) * 6], positions[v], normals[v]);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        // high is the last changed vertex here, while the range end is exclusive.
        widen(low, high + 1);
        return;
    }
    if (changedFaces.empty()) return;
    const auto& starts = mesh.faceTriangleStart();
    const auto& triangles = mesh.triangles();
    uint32_t low = UINT32_MAX, high = 0;
    for (uint32_t f : changedFaces) {
        const Vec3 n = normalizedSum(Vec3d(mesh.faceNormals()[f]));
        for (uint32_t t = starts[f]; t < starts[f + 1]; ++t) {
            // Triangle t owns 18 floats and 3 vertices: triangle 4 starts at float 72 and vertex
            // 12.
            float* out = &vertices[size_t(t) * 18];
            put(out, positions[triangles[t][0]], n);
            put(out + 6, positions[triangles[t][1]], n);
            put(out + 12, positions[triangles[t][2]], n);
        }
        if (starts[f] < starts[f + 1]) {
            low = std::min(low, starts[f] * 3);
            high = std::max(high, starts[f + 1] * 3);
        }
    }
    // If no changed face has triangles, low stays above high and no upload is requested.
    if (low < high) widen(low, high);
}

}  // namespace glyptane::engine
