// boolean-bench.wasm: the primitives and MeshBoolean behind a few entry points, so that a Node script can
// time our boolean beside another library's on the very same meshes in one process
// (bench/boolean-peer.mjs). Not shipped.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "geometry/Primitives.h"
#include "geometry/boolean/MeshBoolean.h"

using namespace glyptane;

namespace {

TriangleMesh g_out;
double g_volume = 0;

Mesh meshOf(const float* positions, uint32_t vertexCount, const int32_t* triangles, uint32_t triangleCount) {
    std::vector<Vec3> p(reinterpret_cast<const Vec3*>(positions),
                        reinterpret_cast<const Vec3*>(positions) + vertexCount);
    std::vector<std::array<VertexIndex, 3>> t(
        reinterpret_cast<const std::array<VertexIndex, 3>*>(triangles),
        reinterpret_cast<const std::array<VertexIndex, 3>*>(triangles) + triangleCount);
    return Mesh::fromTriangles(std::move(p), t);
}

}  // namespace

#define EXPORT(name) extern "C" __attribute__((export_name(#name)))

EXPORT(bb_alloc) void* bb_alloc(uint32_t n) {
    return std::malloc(n ? n : 1);
}
EXPORT(bb_free) void bb_free(void* p) {
    std::free(p);
}

// Builds a primitive (kind: PrimitiveKind's order) welded as the boolean welds its inputs; answers its
// triangle count. The result is read as below.
EXPORT(bb_primitive)
int32_t bb_primitive(int32_t kind, float sx, float sy, float sz, int32_t segments, int32_t rings) {
    const Mesh m = MeshBoolean::repairInput(buildPrimitive({PrimitiveKind(kind), {sx, sy, sz}, segments, rings}));
    g_out = m.triangleMesh();
    g_volume = m.signedVolume();
    return int32_t(g_out.triangles.size());
}

// Runs the boolean (op: 0 union, 1 difference, 2 intersect) on two triangle meshes; answers the result's
// triangle count, or -1 - the refusal's kind (MeshBooleanError::Kind) when it was refused.
EXPORT(bb_boolean)
int32_t bb_boolean(int32_t op, const float* pa, uint32_t na, const int32_t* ta, uint32_t tca, const float* pb,
                   uint32_t nb, const int32_t* tb, uint32_t tcb) {
    const BooleanOutcome out = MeshBoolean::compute(BooleanOp(op), meshOf(pa, na, ta, tca), meshOf(pb, nb, tb, tcb));
    if (const auto* error = std::get_if<MeshBooleanError>(&out)) return -1 - int32_t(error->kind);
    const Mesh& m = std::get<Mesh>(out);
    g_out = m.triangleMesh();
    g_volume = m.signedVolume();
    return int32_t(g_out.triangles.size());
}

// The last primitive or result: its signed volume, vertex count, positions (3 floats each) and triangles
// (3 int32 each).
EXPORT(bb_volume) double bb_volume() {
    return g_volume;
}
EXPORT(bb_outVertexCount) uint32_t bb_outVertexCount() {
    return uint32_t(g_out.positions.size());
}
EXPORT(bb_outPositions) const float* bb_outPositions() {
    return &g_out.positions.data()->x;
}
EXPORT(bb_outTriangles) const int32_t* bb_outTriangles() {
    return g_out.triangles.data()->data();
}
