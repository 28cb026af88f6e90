// engine-bench.wasm: the engine's hierarchy and dab code behind a few entry points, so that a Node script
// can time them beside a JavaScript library on the very same meshes in one process (engine-bvh.mjs).
// Not shipped; engine.wasm keeps only the engine's own entry points.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/bvh/SculptBvh.h"
#include "engine/render/RenderGeometry.h"
#include "engine/stroke/SculptState.h"
#include "geometry/Primitives.h"

using namespace glyptane;
using namespace glyptane::engine;

namespace {

Mesh g_sphere;
std::vector<float> g_positions;
std::vector<uint32_t> g_triangles;
SculptBvh g_bvh;
std::span<const Vec3> g_bvhPositions;
std::span<const SculptBvh::Triangle> g_bvhTriangles;
std::unique_ptr<SculptState> g_state;
RenderGeometry g_render;
BrushSettings g_brush;

}  // namespace

#define EXPORT(name) extern "C" __attribute__((export_name(#name)))

EXPORT(eb_alloc) void* eb_alloc(uint32_t n) { return std::malloc(n ? n : 1); }
EXPORT(eb_free) void eb_free(void* p) { std::free(p); }

// A sphere of radius 20 mm (segments around, rings), as flat positions and fan triangles.
EXPORT(eb_sphere) uint32_t eb_sphere(uint32_t segments, uint32_t rings) {
    g_sphere = buildPrimitive({PrimitiveKind::sphere, {40, 40, 40}, segments, rings});
    g_positions.assign(&g_sphere.positions().data()->x, &g_sphere.positions().data()->x + g_sphere.vertexCount() * 3);
    g_triangles.clear();
    for (const auto& t : g_sphere.fanTriangles()) g_triangles.insert(g_triangles.end(), {uint32_t(t[0]), uint32_t(t[1]), uint32_t(t[2])});
    return uint32_t(g_triangles.size() / 3);
}
EXPORT(eb_spherePositions) const float* eb_spherePositions() { return g_positions.data(); }
EXPORT(eb_sphereVertexCount) uint32_t eb_sphereVertexCount() { return uint32_t(g_positions.size() / 3); }
EXPORT(eb_sphereTriangles) const uint32_t* eb_sphereTriangles() { return g_triangles.data(); }

// Builds the hierarchy over the current sphere (its positions and triangles stay where they are).
EXPORT(eb_bvhBuild) uint32_t eb_bvhBuild() {
    g_bvhPositions = {reinterpret_cast<const Vec3*>(g_positions.data()), g_positions.size() / 3};
    g_bvhTriangles = {reinterpret_cast<const SculptBvh::Triangle*>(g_triangles.data()), g_triangles.size() / 3};
    g_bvh.build(g_bvhPositions, g_bvhTriangles);
    return uint32_t(g_bvh.nodes().size());
}

// Casts `count` rays (origin xyz, direction xyz per ray) and writes t per ray (-1 for a miss).
EXPORT(eb_rayCasts) void eb_rayCasts(const float* rays, uint32_t count, float* out) {
    for (uint32_t i = 0; i < count; ++i) {
        const float* r = rays + size_t(i) * 6;
        auto hit = g_bvh.rayCast({r[0], r[1], r[2]}, {r[3], r[4], r[5]}, g_bvhPositions, g_bvhTriangles);
        out[i] = hit ? hit->t : -1.0f;
    }
}

// A sculpt state on the current sphere (identity placement) with the given brush radius and mirror.
EXPORT(eb_dabSetup) void eb_dabSetup(float radius, int32_t mirrorX) {
    const Matrix4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    g_state = std::make_unique<SculptState>(g_sphere, identity);
    g_render = RenderGeometry::fromMesh(g_sphere);
    g_brush = BrushSettings{};
    g_brush.radius = radius;
    g_brush.mirror = {mirrorX != 0, false, false};
    g_state->beginStroke();
}

// One dab at a world point, with what the engine does after it: normals, the renderer's vertex update.
EXPORT(eb_dab) uint32_t eb_dab(float x, float y, float z) {
    g_state->dab({x, y, z}, g_brush.strength, g_brush);
    const auto changes = g_state->takeChanges();
    g_render.update(g_state->mesh(), changes.vertices, changes.faces);
    return uint32_t(changes.vertices.size());
}
