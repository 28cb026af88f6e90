// Import: reading a 1,000,000-triangle binary STL written by our own exporter through the importFile
// call (read, weld, place, add as a new document), and decimating the Stanford bunny to 10 %.
//
//   importBinarySTL     the whole importFile call on the 50 MB file (a sphere of 1000 x 501)
//   importReadSTL       STLReader alone: parsing and welding the same bytes into the mesh the import keeps
//   importDecimateBunny MeshDecimator from 69,451 to 6,945 triangles
//
// bench/import.mjs times the same work in wasm beside three.js's STLLoader and meshoptimizer.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "core/exchange/EngineImport.h"
#include "core/exchange/Exporter.h"
#include "core/exchange/OBJReader.h"
#include "core/exchange/STLReader.h"
#include "core/interface/CoreCall.h"
#include "geometry/MeshDecimator.h"
#include "geometry/Primitives.h"

namespace {

using namespace glyptane;

// The exporter's STL of a 1,000,000-triangle sphere, made once.
const std::vector<uint8_t>& millionTriangleSTL() {
    static const std::vector<uint8_t> bytes = [] {
        Scene scene;
        SceneObject object;
        object.id = ObjectID::random();
        object.name = "Sphere";
        object.mesh = buildPrimitive({PrimitiveKind::sphere, {100, 100, 100}, 1000, 501});
        scene.objects.push_back(std::move(object));
        ExportRequest request;
        request.format = ExportFormat::stl;
        auto files = exportScene(scene, request, DosDateTime::from(2026, 1, 1, 0, 0, 0));
        const std::string& stl = files->front().bytes;
        return std::vector<uint8_t>(stl.begin(), stl.end());
    }();
    return bytes;
}

// The bunny's triangles, read once (the path is relative to the repository root, where both runners
// start).
const TriangleMesh& bunny() {
    static const TriangleMesh mesh = [] {
        std::ifstream in("geometry/tests/models/stanford-bunny.obj", std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto parts = OBJReader::read(bytes);
        return parts && !parts->empty() ? parts->front().mesh.triangleMesh() : TriangleMesh{};
    }();
    return mesh;
}

template <class State>
void importBinarySTL(State& state) {
    const auto& bytes = millionTriangleSTL();
    Core core;
    for (auto _ : state) {
        CallOutput out = core.call("importFile", R"({"fileName":"sphere.stl","asNewDocument":true})", bytes);
        glyptane::bench::doNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["triangles"] = double((bytes.size() - 84) / 50);
}
GLYPTANE_BENCHMARK(importBinarySTL);

template <class State>
void importReadSTL(State& state) {
    const auto& bytes = millionTriangleSTL();
    size_t vertices = 0;
    for (auto _ : state) {
        auto mesh = STLReader::readMesh(bytes);
        vertices = mesh->vertexCount();
        glyptane::bench::doNotOptimize(mesh);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["vertices"] = double(vertices);
}
GLYPTANE_BENCHMARK(importReadSTL);

template <class State>
void importDecimateBunny(State& state) {
    const TriangleMesh& mesh = bunny();
    const auto target = int64_t(mesh.triangles.size() / 10);
    size_t kept = 0;
    for (auto _ : state) {
        auto out = MeshDecimator::decimate(mesh.positions, mesh.triangles, target);
        kept = out->triangles.size();
        glyptane::bench::doNotOptimize(out);
    }
    state.counters["triangles"] = double(kept);
}
GLYPTANE_BENCHMARK(importDecimateBunny);

}  // namespace
