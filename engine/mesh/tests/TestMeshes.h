#pragma once
// Meshes built for the engine's tests.
#include <cstdint>

#include "geometry/Mesh.h"
#include "geometry/Primitives.h"

namespace glyptane::engine::testing {

// A flat square grid of n x n quads in the plane z = 0, centred on the origin, `spacing` mm apart,
// counter-clockwise seen from +Z. Vertex (i, j) (i along x, j along y, 0 .. n) has index j (n + 1) + i:
//
//   (n+1)..  --  --
//     |     |     |
//     0  -- 1 --  2 ...
inline Mesh gridMesh(int n, float spacing, bool smooth = true) {
    std::vector<Vec3> positions;
    const float half = float(n) * spacing / 2;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) positions.push_back({float(i) * spacing - half, float(j) * spacing - half, 0});
    FaceList faces;
    auto at = [n](int i, int j) { return VertexIndex(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    return Mesh(std::move(positions), std::move(faces), smooth);
}

inline VertexIndex gridIndex(int n, int i, int j) { return VertexIndex(j * (n + 1) + i); }

// A UV sphere of the given radius centred on the origin (pole vertices, quads, fans at the poles).
inline Mesh sphereMesh(float radius, int segments, int rings) {
    return buildPrimitive({PrimitiveKind::sphere, {2 * radius, 2 * radius, 2 * radius}, segments, rings});
}

// A small deterministic random source, the same natively and in wasm.
struct Random {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float uniform(float low, float high) { return low + (high - low) * float(next()) / float(1u << 24); }
};

}  // namespace glyptane::engine::testing
