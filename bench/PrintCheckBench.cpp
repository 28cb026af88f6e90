// The print check on a closed 1,000,000-triangle model: a sphere of 1000 segments and 501 rings
// (2 x 1000 x 500 triangles), 80 mm across, resting on the plate.
//
//   printCheckCall      the whole printCheck call through the core (flatten the object, check, answer):
//                       what the export sheet waits for when it opens
//   printCheckChecker   PrintabilityChecker::check on the flattened triangles
//   printCheckEdges     its edge statistics alone (open, tangled, mixed-up edges)
//   printCheckHierarchy building the triangle hierarchy the wall-thickness rays are cast through
//   printCheckHierarchyBooleanSoup  the baseline: the boolean's triangle soup and hierarchy over the same
//                       triangles, which the check used before it had its own
//   printCheckFlatten   the flattening alone: the floor under the call's figure
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "core/document/SceneCommand.h"
#include "core/engine/EngineDocument.h"
#include "core/exchange/MeshFlattener.h"
#include "core/exchange/PrintabilityChecker.h"
#include "core/exchange/ThicknessRayTree.h"
#include "core/interface/CoreCall.h"
#include "geometry/boolean/TriangleRays.h"

namespace {

using namespace glyptane;

const PrimitiveSpec kSphere{PrimitiveKind::sphere, {80, 80, 80}, 1000, 501};

ExportRequest stlRequest() {
    ExportRequest request;
    request.format = ExportFormat::stl;
    return request;
}

Core& core() {
    static Core* built = [] {
        auto* c = new Core;
        c->call("new", "{}");
        auto added = c->engineDocument()->document.apply(
            command::AddPrimitive{kSphere, std::nullopt, std::nullopt, std::nullopt});
        if (!added) std::abort();
        return c;
    }();
    return *built;
}

const FlatMesh& flat() {
    static const FlatMesh built =
        MeshFlattener::flatten(core().engineDocument()->document.scene(), stlRequest()).front();
    return built;
}

template <class State>
void printCheckCall(State& state) {
    const std::string args = R"({"command":"{\"format\":\"stl\"}"})";
    std::string answer = core().call("printCheck", args).json;  // warms the heap
    for (auto _ : state) {
        answer = core().call("printCheck", args).json;
        glyptane::bench::doNotOptimize(answer);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(flat().triangles.size()));
    state.counters["triangles"] = double(flat().triangles.size());
}
GLYPTANE_BENCHMARK(printCheckCall);

template <class State>
void printCheckChecker(State& state) {
    const FlatMesh& mesh = flat();
    for (auto _ : state) {
        PrintabilityReport report = PrintabilityChecker::check(mesh.positions, mesh.triangles);
        glyptane::bench::doNotOptimize(report);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mesh.triangles.size()));
}
GLYPTANE_BENCHMARK(printCheckChecker);

template <class State>
void printCheckEdges(State& state) {
    const FlatMesh& mesh = flat();
    for (auto _ : state) {
        auto stats = PrintabilityChecker::edgeStats(mesh.positions.size(), mesh.triangles);
        glyptane::bench::doNotOptimize(stats);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mesh.triangles.size()));
}
GLYPTANE_BENCHMARK(printCheckEdges);

template <class State>
void printCheckHierarchy(State& state) {
    const FlatMesh& mesh = flat();
    for (auto _ : state) {
        ThicknessRayTree tree(mesh.positions, mesh.triangles);
        glyptane::bench::doNotOptimize(tree);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mesh.triangles.size()));
}
GLYPTANE_BENCHMARK(printCheckHierarchy);

// The baseline: the boolean's triangle soup with its Morton hierarchy over the same triangles, which the
// check built before it had its own tree.
template <class State>
void printCheckHierarchyBooleanSoup(State& state) {
    const FlatMesh& mesh = flat();
    for (auto _ : state) {
        TriangleSoup soup = triangleSoupFrom(mesh.positions, mesh.triangles);
        glyptane::bench::doNotOptimize(soup);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mesh.triangles.size()));
}
GLYPTANE_BENCHMARK(printCheckHierarchyBooleanSoup);

template <class State>
void printCheckFlatten(State& state) {
    const Scene& scene = core().engineDocument()->document.scene();
    for (auto _ : state) {
        auto meshes = MeshFlattener::flatten(scene, stlRequest());
        glyptane::bench::doNotOptimize(meshes);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(flat().triangles.size()));
}
GLYPTANE_BENCHMARK(printCheckFlatten);

}  // namespace
