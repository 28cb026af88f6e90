// The document: one scene command in a scene that also holds a large mesh (the mesh must be shared by
// every undo snapshot, never copied), and writing and reading a project file of a large mesh.
//
//   translateCommand/N   Document::apply of translate on a small cube, with an N-triangle mesh beside it,
//                        history full (200 entries, so every command also evicts one and runs the budget
//                        pass over 200 snapshots). N = 0 is the baseline. Counter retained_bytes_per_entry:
//                        heap bytes each new undo entry keeps alive (measured by counting allocations).
//   translateCall/N      the same through the core's call interface (command JSON decoding included).
//   projectWrite/N, projectRead/N   a project holding one N-triangle mesh; bytes_per_second is file text.
//   projectParseOnly/N   the JSON parse alone of the same text: the baseline of projectRead.
// The project benchmarks also report cpu_MB_per_s, text megabytes per second of process CPU time: on a
// shared machine the wall-clock rate swings with the load, the CPU rate much less.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#if defined(__wasi__)
#include <wasi/api.h>
#endif
#include <map>
#include <new>
#include <string>

#include "bench/Harness.h"
#include "core/document/Document.h"
#include "core/document/ProjectFile.h"
#include "core/document/SceneCommandJSON.h"
#include "core/engine/EngineDocument.h"
#include "core/interface/CoreCall.h"
#include "core/interface/JSONReader.h"
#include "core/interface/JSONValue.h"

// --- counting the heap: every block carries its size in a header ---

namespace {
int64_t g_liveHeapBytes = 0;
constexpr size_t kHeader = 16;  // keeps the default new alignment

void* countedAllocate(size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) return nullptr;
    *reinterpret_cast<size_t*>(block) = size;
    g_liveHeapBytes += int64_t(size);
    return block + kHeader;
}

void countedFree(void* pointer) {
    if (!pointer) return;
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    g_liveHeapBytes -= int64_t(*reinterpret_cast<size_t*>(block));
    std::free(block);
}

void* allocateOrStop(size_t size) {
    void* p = countedAllocate(size);
    if (!p) std::abort();  // built without exceptions: no bad_alloc to throw
    return p;
}
}  // namespace

void* operator new(size_t size) { return allocateOrStop(size); }
void* operator new[](size_t size) { return allocateOrStop(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return countedAllocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return countedAllocate(size); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, size_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t) noexcept { countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedFree(p); }

namespace {

using namespace glyptane;

// A height field of quads split into triangles, triangles = 2 * columns * rows, with mm values that need
// a few decimals, like real geometry.
Mesh triangleGrid(int64_t triangles) {
    const int64_t columns = 1000, rows = std::max<int64_t>(triangles / 2 / columns, 1);
    std::vector<Vec3> positions;
    positions.reserve(size_t((columns + 1) * (rows + 1)));
    for (int64_t j = 0; j <= rows; ++j)
        for (int64_t i = 0; i <= columns; ++i)
            positions.push_back({float(i) * 0.137f, float(j) * 0.211f, float((i * 7919 + j * 104729) % 2000) / 1000.0f});
    FaceList faces;
    faces.reserve(size_t(2 * columns * rows), size_t(6 * columns * rows));
    for (int64_t j = 0; j < rows; ++j) {
        for (int64_t i = 0; i < columns; ++i) {
            const auto a = VertexIndex(j * (columns + 1) + i), b = a + 1, c = a + VertexIndex(columns + 1), d = c + 1;
            faces.push_back({a, b, d});
            faces.push_back({a, d, c});
        }
    }
    return Mesh(std::move(positions), std::move(faces));
}

// Applies a command the benchmark relies on; a refusal would make every figure meaningless.
void mustApply(Document& document, const SceneCommand& command) {
    if (!document.apply(command).ok()) std::abort();
}

// A document holding a cube (the one that moves) and, when triangles > 0, a large mesh; built once per
// size and copied into each run (copies share the mesh).
const Document& documentWithMesh(int64_t triangles) {
    static std::map<int64_t, Document> prototypes;
    auto it = prototypes.find(triangles);
    if (it != prototypes.end()) return it->second;
    Document document;
    mustApply(document, command::AddPrimitive{PrimitiveSpec{}, std::nullopt, std::nullopt, std::nullopt});
    if (triangles > 0) mustApply(document, command::AddMesh{triangleGrid(triangles), "Terrain", std::nullopt, std::nullopt});
    return prototypes.emplace(triangles, std::move(document)).first->second;
}

// Heap bytes each translate's undo entry keeps alive, measured over 100 commands without eviction.
double retainedBytesPerEntry(const Document& prototype, const command::Translate& move) {
    Document document = prototype;
    for (int i = 0; i < 2; ++i) mustApply(document, move);  // first-use allocations (caches) out of the way
    const int64_t before = g_liveHeapBytes;
    for (int i = 0; i < 100; ++i) mustApply(document, move);
    return double(g_liveHeapBytes - before) / 100.0;
}

template <class State>
void translateCommand(State& state) {
    const Document& prototype = documentWithMesh(state.range(0));
    const command::Translate move{{prototype.scene().objects[0].id}, {0.5f, 0, 0}};
    state.counters["retained_bytes_per_entry"] = retainedBytesPerEntry(prototype, move);
    Document document = prototype;
    for (int i = 0; i < 200; ++i) mustApply(document, move);  // a full history from here on
    for (auto _ : state) {
        auto result = document.apply(move);
        glyptane::bench::doNotOptimize(result);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
GLYPTANE_BENCHMARK_ARGS(translateCommand, 0, 1000000);

template <class State>
void translateCall(State& state) {
    Core core;
    core.call("new", "{}");
    core.engineDocument()->document = documentWithMesh(state.range(0));
    const std::string id = core.engineDocument()->document.scene().objects[0].id.text();
    std::string args = "{\"command\":";
    json::appendString(args, R"({"translate":{"_0":[{"rawValue":")" + id + R"("}],"by":[0.5,0,0]}})");
    args += "}";
    for (int i = 0; i < 200; ++i) core.call("apply", args);
    for (auto _ : state) {
        CallOutput out = core.call("apply", args);
        glyptane::bench::doNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
GLYPTANE_BENCHMARK_ARGS(translateCall, 0, 1000000);

// Process CPU seconds. wasi-libc hides the process clock behind an emulation, so the wasm build asks the
// system interface for it directly (Node serves it from the process's resource usage).
#if defined(__wasi__)
double cpuSeconds() {
    __wasi_timestamp_t t = 0;
    if (__wasi_clock_time_get(__WASI_CLOCKID_PROCESS_CPUTIME_ID, 1000, &t) != 0) return 0;
    return double(t) * 1e-9;
}
#else
double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }
#endif
constexpr bool kHaveCPUClock = true;

const std::string& projectText(int64_t triangles) {
    static std::map<int64_t, std::string> texts;
    auto it = texts.find(triangles);
    if (it != texts.end()) return it->second;
    const Document& document = documentWithMesh(triangles);
    std::string text = writeProject(document.scene(), document.selection(), document.createdAt(), Date{0}, std::nullopt);
    return texts.emplace(triangles, std::move(text)).first->second;
}


template <class State>
void projectRead(State& state) {
    const std::string& text = projectText(state.range(0));
    if (!readProject(text).ok()) std::abort();  // warm-up: the wasm engine optimises a function on its next call
    const double cpuStart = cpuSeconds();
    for (auto _ : state) {
        auto contents = readProject(text);
        if (!contents.ok()) std::abort();
        glyptane::bench::doNotOptimize(contents);
    }
    if (kHaveCPUClock)
        state.counters["cpu_MB_per_s"] = double(state.iterations()) * double(text.size()) / 1e6 / (cpuSeconds() - cpuStart);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
GLYPTANE_BENCHMARK_ARGS(projectRead, 1000000);

template <class State>
void projectParseOnly(State& state) {
    const std::string& text = projectText(state.range(0));
    {
        rapidjson::Document warmUp;
        if (!json::parse(text, warmUp)) std::abort();
    }
    const double cpuStart = cpuSeconds();
    for (auto _ : state) {
        rapidjson::Document document;
        if (!json::parse(text, document)) std::abort();
        glyptane::bench::doNotOptimize(document);
    }
    if (kHaveCPUClock)
        state.counters["cpu_MB_per_s"] = double(state.iterations()) * double(text.size()) / 1e6 / (cpuSeconds() - cpuStart);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
GLYPTANE_BENCHMARK_ARGS(projectParseOnly, 1000000);

template <class State>
void projectWrite(State& state) {
    const Document& document = documentWithMesh(state.range(0));
    size_t bytes = writeProject(document.scene(), document.selection(), document.createdAt(), Date{0}, std::nullopt).size();
    const double cpuStart = cpuSeconds();
    for (auto _ : state) {
        std::string text = writeProject(document.scene(), document.selection(), document.createdAt(), Date{0}, std::nullopt);
        bytes = text.size();
        glyptane::bench::doNotOptimize(text);
    }
    if (kHaveCPUClock)
        state.counters["cpu_MB_per_s"] = double(state.iterations()) * double(bytes) / 1e6 / (cpuSeconds() - cpuStart);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["file_bytes"] = double(bytes);
}
GLYPTANE_BENCHMARK_ARGS(projectWrite, 1000000);

}  // namespace
