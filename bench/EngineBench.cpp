// The sculpt engine's hot paths: building the hierarchy over large spheres, casting rays into it, and
// one brush dab (with normal renewal and the renderer's vertex update) on a 500,000-vertex sphere.
#include <cmath>
#include <memory>
#include <vector>

#include "bench/Harness.h"
#include "engine/bvh/SculptBvh.h"
#include "engine/mesh/SculptMesh.h"
#include "engine/render/RenderGeometry.h"
#include "engine/stroke/SculptState.h"
#include "geometry/Primitives.h"

namespace {

using namespace glyptane;
using namespace glyptane::engine;

// segments x rings: 512 x 256 gives 261,120 triangles, 1024 x 513 gives 1,048,576
const SculptMesh& sphere(int64_t triangles) {
    static std::unique_ptr<SculptMesh> small, large;
    auto& slot = triangles < 500000 ? small : large;
    if (!slot) {
        const bool isSmall = triangles < 500000;
        slot = std::make_unique<SculptMesh>(
            buildPrimitive({PrimitiveKind::sphere, {40, 40, 40}, isSmall ? 512 : 1024, isSmall ? 256 : 513}));
    }
    return *slot;
}

template <class State>
void bvhBuild(State& state) {
    const SculptMesh& mesh = sphere(state.range(0));
    SculptBvh bvh;
    for (auto _ : state) {
        bvh.build(mesh.positions(), mesh.triangles());
        bench::doNotOptimize(bvh);
    }
    state.counters["triangles"] = double(mesh.triangleCount());
    state.counters["nodes"] = double(bvh.nodes().size());
}
GLYPTANE_BENCHMARK_ARGS(bvhBuild, 261120, 1048576);

template <class State>
void bvhRayCast(State& state) {
    const SculptMesh& mesh = sphere(state.range(0));
    SculptBvh bvh;
    bvh.build(mesh.positions(), mesh.triangles());
    std::vector<std::pair<Vec3, Vec3>> rays;
    uint32_t seed = 1;
    auto uniform = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2 - 1;
    };
    for (int i = 0; i < 4096; ++i) {
        const Vec3 from = normalizedOrZero(Vec3{uniform(), uniform(), uniform()}) * 60.0f;
        const Vec3 at{uniform() * 15, uniform() * 15, uniform() * 15};
        rays.push_back({from, at - from});
    }
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const auto& [o, d] = rays[i++ & 4095];
        hits += bvh.rayCast(o, d, mesh.positions(), mesh.triangles()).has_value();
    }
    bench::doNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
GLYPTANE_BENCHMARK_ARGS(bvhRayCast, 261120, 1048576);

// Dabs of radius 4 mm spiralling over a 500,002-vertex sphere (radius 20 mm, 1000 x 501) (1000 x 501) of radius 20 mm; argument 1
// mirrors across X (the default brush: two centres per dab), 0 does not.
template <class State>
void sculptDab(State& state) {
    static const Mesh mesh = buildPrimitive({PrimitiveKind::sphere, {40, 40, 40}, 1000, 501});
    const Matrix4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SculptState sculpt(mesh, identity);
    RenderGeometry render = RenderGeometry::fromMesh(mesh);
    BrushSettings brush;
    brush.mirror = {state.range(0) != 0, false, false};
    sculpt.beginStroke();
    double azimuth = 0, polar = 0.3;
    size_t changed = 0;
    for (auto _ : state) {
        // a spiral over the sphere: dabs 1 mm apart (the stroke spacing of a 4 mm brush), turns 4 mm apart
        const Vec3 point = Vec3d{std::cos(azimuth) * std::sin(polar), std::sin(azimuth) * std::sin(polar), std::cos(polar)}.toFloat() * 20.0f;
        const double ring = 20 * std::sin(polar);
        azimuth += 1 / ring;
        polar += 4 / (2 * 3.14159265358979 * ring) / 20;
        if (polar > 2.8) polar = 0.3;
        sculpt.dab(point, brush.strength, brush);
        const auto changes = sculpt.takeChanges();
        render.update(sculpt.mesh(), changes.vertices, changes.faces);
        changed += changes.vertices.size();
    }
    state.counters["vertices_per_dab"] = double(changed) / double(state.iterations());
}
GLYPTANE_BENCHMARK_ARGS(sculptDab, 0, 1);

}  // namespace
