// The outputs viewers read after every change and the gizmo's preview, through the core's call
// interface (argument decoding and answer writing included). Every name starts with "state", so
// `bench/run.sh state` runs them all.
//
//   stateBaselineInfo            the "info" call: the cost of one call, the baseline of the rest.
//   stateState/200               "state" of a 200-cube scene, all selected (pivot over 200 boxes).
//   stateRenderList/200          "renderList" of the same scene.
//   statePreviewTranslate/200    "preview" of a translate of the 200 selected cubes (the command run on
//                                a copy of the scene, 200 preview transforms stored).
//   stateMeshFirstCall/N         "mesh" of an N-triangle grid, its render buffers built anew each time.
//   stateMeshCachedCall/N        the same call answered from the cache (no rebuild: the byte copy only).
//   stateOverlayBuild/N          "overlay" of an N-quad grid in vertex mode, built anew each time.
//   stateOverlayCachedCall/N     the same call answered from the overlay cache.
#include <cmath>
#include <string>

#include "bench/Harness.h"
#include "core/document/Document.h"
#include "core/engine/EngineDocument.h"
#include "core/interface/CoreCall.h"
#include "core/interface/JSONValue.h"

namespace {

using namespace glyptane;

// A core holding count 10 mm cubes in a row, all selected.
void fillWithCubes(Core& core, int count) {
    core.call("new", "");
    Document& document = core.engineDocument()->document;
    Selection selection;
    for (int i = 0; i < count; ++i) {
        PrimitiveSpec cube;
        cube.size = {10, 10, 10};
        auto result = document.apply(command::AddPrimitive{cube, Vec3{float(i) * 15, 0, 5}, std::nullopt, std::nullopt});
        if (result.ok()) selection.objects.insert(result->createdObjects[0]);
    }
    selection.active = *selection.objects.begin();
    document.setSelection(selection);
}

// A flat grid of n x n unit quads, in the z = 0 plane.
Mesh grid(int n) {
    std::vector<Vec3> positions;
    positions.reserve(size_t(n + 1) * size_t(n + 1));
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) positions.push_back({float(x), float(y), 0});
    FaceList faces;
    faces.reserve(size_t(n) * size_t(n), 4 * size_t(n) * size_t(n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const VertexIndex a = y * (n + 1) + x;
            faces.push_back({a, a + 1, a + n + 2, a + n + 1});
        }
    return Mesh(std::move(positions), std::move(faces));
}

// A core holding one grid of about `quads` quads, selected; its id text.
std::string fillWithGrid(Core& core, int64_t quads) {
    core.call("new", "");
    Document& document = core.engineDocument()->document;
    auto result = document.apply(command::AddMesh{grid(int(std::lround(std::sqrt(double(quads))))), "Grid", std::nullopt, std::nullopt});
    const ObjectID id = result.ok() ? result->createdObjects[0] : ObjectID{};
    document.setSelection(Selection{{id}, id, {}});
    return id.text();
}

template <class State>
void stateBaselineInfo(State& state) {
    Core core;
    for (auto _ : state) bench::doNotOptimize(core.call("info", ""));
}
GLYPTANE_BENCHMARK(stateBaselineInfo);

template <class State>
void stateState(State& state) {
    Core core;
    fillWithCubes(core, int(state.range(0)));
    for (auto _ : state) bench::doNotOptimize(core.call("state", ""));
}
GLYPTANE_BENCHMARK_ARGS(stateState, 200);

template <class State>
void stateRenderList(State& state) {
    Core core;
    fillWithCubes(core, int(state.range(0)));
    for (auto _ : state) bench::doNotOptimize(core.call("renderList", ""));
}
GLYPTANE_BENCHMARK_ARGS(stateRenderList, 200);

template <class State>
void statePreviewTranslate(State& state) {
    Core core;
    fillWithCubes(core, int(state.range(0)));
    std::string command = R"({"translate":{"_0":[)";
    bool first = true;
    for (const SceneObject& object : core.engineDocument()->document.scene().objects) {
        command += std::string(first ? "" : ",") + R"({"rawValue":")" + object.id.text() + "\"}";
        first = false;
    }
    command += R"(],"by":[3,1,0]}})";
    std::string args = "{\"command\":";
    json::appendString(args, command);
    args += "}";
    for (auto _ : state) bench::doNotOptimize(core.call("preview", args));
    state.counters["previewed"] = double(core.engineDocument()->document.previewTransforms().size());
}
GLYPTANE_BENCHMARK_ARGS(statePreviewTranslate, 200);

template <class State>
void stateMeshFirstCall(State& state) {
    Core core;
    const std::string args = "{\"id\":\"" + fillWithGrid(core, state.range(0) / 2) + "\"}";
    core.call("mesh", args);
    EngineDocument& engine = *core.engineDocument();
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& [id, entry] : engine.cache) entry.render.reset();
        state.ResumeTiming();
        bench::doNotOptimize(core.call("mesh", args));
    }
    state.counters["triangles"] = double(engine.cache.begin()->second.triangles);
}
GLYPTANE_BENCHMARK_ARGS(stateMeshFirstCall, 1000000);

template <class State>
void stateMeshCachedCall(State& state) {
    Core core;
    const std::string args = "{\"id\":\"" + fillWithGrid(core, state.range(0) / 2) + "\"}";
    core.call("mesh", args);
    for (auto _ : state) bench::doNotOptimize(core.call("mesh", args));
    state.counters["triangles"] = double(core.engineDocument()->cache.begin()->second.triangles);
}
GLYPTANE_BENCHMARK_ARGS(stateMeshCachedCall, 1000000);

template <class State>
void stateOverlayBuild(State& state) {
    Core core;
    fillWithGrid(core, state.range(0));
    core.call("setEditMode", R"({"mode":"vertex"})");
    core.call("selectAll", "");
    EngineDocument& engine = *core.engineDocument();
    for (auto _ : state) {
        state.PauseTiming();
        engine.overlayCache.reset();
        state.ResumeTiming();
        bench::doNotOptimize(core.call("overlay", R"({"dotRadius":1,"dark":true})"));
    }
    state.counters["faces"] = double(engine.document.scene().objects[0].mesh.faceCount());
}
GLYPTANE_BENCHMARK_ARGS(stateOverlayBuild, 50000);

template <class State>
void stateOverlayCachedCall(State& state) {
    Core core;
    fillWithGrid(core, state.range(0));
    core.call("setEditMode", R"({"mode":"vertex"})");
    core.call("selectAll", "");
    for (auto _ : state) bench::doNotOptimize(core.call("overlay", R"({"dotRadius":1,"dark":true})"));
}
GLYPTANE_BENCHMARK_ARGS(stateOverlayCachedCall, 50000);

}  // namespace
