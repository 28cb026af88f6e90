// The export writers on a 1,000,000-triangle scene: four rolling height fields of 250 x 500 quads
// (two smooth, two flat, two materials), placed side by side.
//
//   exportCopyBaseline   copying the STL's 50 MB once: the memory-bandwidth ceiling the writers compare to
//   exportFlatten/<f>    MeshFlattener: world placement, fan triangulation, vertex normals (f: 0, 3)
//   exportWrite/<f>      one writer over the flattened meshes (f: 0 stl, 1 obj, 2 3mf, 3 glb, 4 usdz)
//   exportCall/<f>       the whole exportFiles call through the core (flatten, write, result bytes)
//
// bytes_per_second counts the bytes of the files written, so the formats compare by output rate; the
// figures of exportCall are what a user waits for.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "core/engine/EngineDocument.h"
#include "core/exchange/GLBWriter.h"
#include "core/exchange/MeshFlattener.h"
#include "core/exchange/OBJWriter.h"
#include "core/exchange/STLWriter.h"
#include "core/exchange/ThreeMFWriter.h"
#include "core/exchange/USDZWriter.h"
#include "core/interface/CoreCall.h"

namespace {

using namespace glyptane;

constexpr int kColumns = 250, kRows = 500;  // 125,000 quads, 250,000 triangles per object
constexpr int kObjects = 4;

Mesh heightField(int nx, int ny, bool smooth) {
    std::vector<Vec3> positions;
    positions.reserve(size_t(nx + 1) * size_t(ny + 1));
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            positions.push_back({float(i) * 0.2f, float(j) * 0.2f,
                                 3.0f * std::sin(float(i) * 0.05f) * std::cos(float(j) * 0.037f)});
    FaceList faces;
    faces.reserve(size_t(nx) * size_t(ny), size_t(nx) * size_t(ny) * 4);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const VertexIndex a = j * (nx + 1) + i;
            faces.push_back({a, a + 1, a + nx + 2, a + nx + 1});
        }
    return Mesh(std::move(positions), std::move(faces), smooth);
}

Scene benchScene() {
    Scene scene;
    const Material materials[] = {Material{}, Material{"Glaze", {0.2f, 0.4f, 0.8f, 1}, 0.1f, 0.3f}};
    for (int k = 0; k < kObjects; ++k) {
        SceneObject object;
        object.id = ObjectID::random();
        object.name = "Field " + std::to_string(k + 1);
        object.mesh = heightField(kColumns, kRows, k % 2 == 0);
        object.transform.position = {float(k) * 60.0f, 0, 5};
        object.material = materials[k % 2];
        scene.objects.push_back(std::move(object));
    }
    return scene;
}

const Scene& scene() {
    static const Scene built = benchScene();
    return built;
}

const char* const kFormats[] = {"stl", "obj", "3mf", "glb", "usdz"};

ExportRequest requestFor(int64_t format) {
    ExportRequest request;
    request.format = format == 0 ? ExportFormat::stl
                     : format == 1 ? ExportFormat::obj
                     : format == 2 ? ExportFormat::threeMF
                     : format == 3 ? ExportFormat::glb
                                   : ExportFormat::usdz;
    return request;
}

// The meshes each format's writer is given (axes and normals differ by format), made once.
const std::vector<FlatMesh>& flattened(int64_t format) {
    static std::vector<FlatMesh> meshes[5];
    static bool made[5] = {};
    if (!made[format]) meshes[format] = MeshFlattener::flatten(scene(), requestFor(format));
    made[format] = true;
    return meshes[format];
}

// The bytes of the files one writer makes.
size_t write(int64_t format) {
    const auto& meshes = flattened(format);
    const DosDateTime stamp = DosDateTime::from(2026, 1, 1, 0, 0, 0);
    switch (format) {
        case 0: return STLWriter::write(meshes)->size();
        case 1: {
            OBJWriter::Files files = OBJWriter::write(meshes, "Model.mtl");
            return files.obj.size() + files.mtl.size();
        }
        case 2: return ThreeMFWriter::write(meshes, stamp)->size();
        case 3: return GLBWriter::write(meshes)->size();
        default: return USDZWriter::write(meshes, stamp)->size();
    }
}

template <class State>
void exportCopyBaseline(State& state) {
    const std::string source(84 + 50 * size_t(kObjects) * 2 * kColumns * kRows, 'x');
    std::string copy(source.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), source.data(), source.size());
        glyptane::bench::doNotOptimize(copy);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
GLYPTANE_BENCHMARK(exportCopyBaseline);

// STL's meshes (no vertex normals) and GLB's (vertex normals of the smooth half, y up).
template <class State>
void exportFlatten(State& state) {
    const int64_t format = state.range(0);
    size_t triangles = 0;
    for (const FlatMesh& mesh : MeshFlattener::flatten(scene(), requestFor(format))) triangles += mesh.triangles.size();
    for (auto _ : state) {
        auto meshes = MeshFlattener::flatten(scene(), requestFor(format));
        glyptane::bench::doNotOptimize(meshes);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(triangles));
    state.SetLabel(kFormats[format]);
    state.counters["triangles"] = double(triangles);
}
GLYPTANE_BENCHMARK_ARGS(exportFlatten, 0, 3);

template <class State>
void exportWrite(State& state) {
    const int64_t format = state.range(0);
    size_t bytes = write(format);  // also warms the heap and the flattened meshes
    for (auto _ : state) {
        bytes = write(format);
        glyptane::bench::doNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetLabel(kFormats[format]);
    state.counters["MB"] = double(bytes) / 1e6;
}
GLYPTANE_BENCHMARK_ARGS(exportWrite, 0, 1, 2, 3, 4);

template <class State>
void exportCall(State& state) {
    static Core* core = [] {
        static Core instance;
        instance.call("new", "{}");
        instance.engineDocument()->installDocument(Document::opened(scene(), Selection{}, Date{}, std::nullopt));
        return &instance;
    }();
    const int64_t format = state.range(0);
    const std::string args = std::string(R"({"command":"{\"format\":\")") + kFormats[format] + R"(\"}"})";
    size_t bytes = core->call("exportFiles", args).bytes.size();
    for (auto _ : state) {
        CallOutput output = core->call("exportFiles", args);
        bytes = output.bytes.size();
        glyptane::bench::doNotOptimize(output);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetLabel(kFormats[format]);
    state.counters["MB"] = double(bytes) / 1e6;
}
GLYPTANE_BENCHMARK_ARGS(exportCall, 0, 1, 2, 3, 4);

}  // namespace
