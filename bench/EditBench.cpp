// The edit operations of edit mode on large meshes, through the same entry points the commands use
// (selection in, new mesh and selection out): extrude of 10,000 faces of a subdivided sphere, a loop cut
// across a 100,000-quad torus and a bevel of 1,000 edges. An edit should stay interactive on meshes of
// this size. items_per_second counts output faces.
#include <algorithm>
#include <numeric>
#include <vector>

#include "bench/Harness.h"
#include "geometry/Bevel.h"
#include "geometry/Extrude.h"
#include "geometry/LoopCut.h"
#include "geometry/MeshSplit.h"
#include "geometry/MeshTopology.h"
#include "geometry/Primitives.h"

namespace {

using namespace glyptane;

// A sphere of 64 x 32 subdivided twice (32,768 faces) and its 10,000 highest faces (one cap region).
struct SphereCap {
    Mesh mesh = subdivide(subdivide(buildPrimitive({PrimitiveKind::sphere, {40, 40, 40}, 64, 32})));
    MeshSelection selection;
    SphereCap() {
        std::vector<uint32_t> order(mesh.faceCount());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return mesh.faceCentroid(a).z > mesh.faceCentroid(b).z; });
        for (size_t i = 0; i < 10000; ++i) selection.faces.insert(int32_t(order[i]));
    }
};

template <class State>
void editExtrude10kFaces(State& state) {
    const SphereCap cap;
    auto run = [&] { return extrudeElements(cap.mesh, cap.selection, ElementMode::face, 2, std::nullopt); };
    glyptane::bench::doNotOptimize(run());
    size_t faces = 0;
    for (auto _ : state) {
        auto result = run();
        faces = result.ok() ? result->mesh.faceCount() : 0;
        glyptane::bench::doNotOptimize(result);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(faces));
    state.counters["faces_out"] = double(faces);
}
GLYPTANE_BENCHMARK(editExtrude10kFaces);

// One cut across a torus of 400 x 250 = 100,000 quads (a ring of 250 quads around the tube).
template <class State>
void editLoopCutTorus100k(State& state) {
    const Mesh torus = buildPrimitive({PrimitiveKind::torus, {60, 60, 10}, 400, 250});
    const EdgeKey edge(torus.face(0)[0], torus.face(0)[1]);
    glyptane::bench::doNotOptimize(loopCut(torus, edge, 1));
    size_t faces = 0;
    for (auto _ : state) {
        auto result = loopCut(torus, edge, 1);
        faces = result.ok() ? result->mesh.faceCount() : 0;
        glyptane::bench::doNotOptimize(result);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(faces));
    state.counters["faces_out"] = double(faces);
}
GLYPTANE_BENCHMARK(editLoopCutTorus100k);

// 1,000 edges of a torus of 100 x 50 quads (every tenth edge), two segments.
template <class State>
void editBevel1000Edges(State& state) {
    const Mesh torus = buildPrimitive({PrimitiveKind::torus, {60, 60, 20}, 100, 50});
    const MeshTopology topology(torus);
    MeshSelection selection;
    for (size_t i = 0; i < topology.edges.size() && selection.edges.size() < 1000; i += 10)
        selection.edges.insert(topology.edges[i]);
    auto run = [&] { return bevelElements(torus, selection, ElementMode::edge, 0.2f, 2); };
    glyptane::bench::doNotOptimize(run());
    size_t faces = 0;
    for (auto _ : state) {
        auto result = run();
        faces = result.ok() ? result->mesh.faceCount() : 0;
        glyptane::bench::doNotOptimize(result);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(faces));
    state.counters["faces_out"] = double(faces);
}
GLYPTANE_BENCHMARK(editBevel1000Edges);

}  // namespace
