// decimate-bench.wasm: MeshDecimator behind three entry points, so that a Node script can time it beside
// a JavaScript simplifier on the very same mesh in one process (bench/import.mjs). Not shipped.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "geometry/MeshDecimator.h"

using namespace glyptane;

namespace {

TriangleMesh g_result;

}  // namespace

#define EXPORT(name) extern "C" __attribute__((export_name(#name)))

EXPORT(db_alloc) void* db_alloc(uint32_t n) { return std::malloc(n ? n : 1); }
EXPORT(db_free) void db_free(void* p) { std::free(p); }

// Decimates the mesh (positions: 3 floats per vertex; triangles: 3 int32 per triangle) to about target
// triangles; answers the number of triangles kept (-1 when cancelled, which never happens here).
EXPORT(db_decimate)
int32_t db_decimate(const float* positions, uint32_t vertexCount, const int32_t* triangles, uint32_t triangleCount,
                    uint32_t target) {
    const std::span<const Vec3> p(reinterpret_cast<const Vec3*>(positions), vertexCount);
    const std::span<const std::array<VertexIndex, 3>> t(reinterpret_cast<const std::array<VertexIndex, 3>*>(triangles),
                                                        triangleCount);
    auto out = MeshDecimator::decimate(p, t, target);
    if (!out) return -1;
    g_result = std::move(*out);
    return int32_t(g_result.triangles.size());
}

// The last result: its vertex count, positions (3 floats each) and triangles (3 int32 each).
EXPORT(db_resultVertexCount) uint32_t db_resultVertexCount() { return uint32_t(g_result.positions.size()); }
EXPORT(db_resultPositions) const float* db_resultPositions() { return &g_result.positions.data()->x; }
EXPORT(db_resultTriangles) const int32_t* db_resultTriangles() { return g_result.triangles.data()->data(); }
