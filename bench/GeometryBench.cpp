// The geometry kernel's heavy operations: the modifiers at their caps and merge by distance.
// items_per_second counts output faces (subdivision, array, solidify) or input vertices (merge), so
// the figures of different sizes compare directly. Each body runs its operation once before timing, so
// that the figures are of a warm heap (the wasm module keeps the memory it has grown).
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "bench/Harness.h"
#include "geometry/MeshMerge.h"
#include "geometry/MeshSplit.h"
#include "geometry/ModifierEvaluator.h"
#include "geometry/Primitives.h"

namespace {

using namespace glyptane;


// A rolling height field of nx by ny unit quads, split into triangles: an open surface with varied
// normals and a boundary all round.
Mesh wavyGrid(int nx, int ny) {
    std::vector<Vec3> positions;
    positions.reserve(size_t(nx + 1) * size_t(ny + 1));
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            positions.push_back({float(i), float(j), 2.0f * std::sin(float(i) * 0.1f) * std::cos(float(j) * 0.13f)});
    FaceList faces;
    faces.reserve(size_t(nx) * size_t(ny) * 2, size_t(nx) * size_t(ny) * 6);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const VertexIndex a = j * (nx + 1) + i, b = a + 1, c = a + nx + 2, d = a + nx + 1;
            faces.push_back({a, b, c});
            faces.push_back({a, c, d});
        }
    }
    return Mesh(std::move(positions), std::move(faces));
}

// The grid's triangles cut apart (every triangle with its own three vertices, as an STL file gives
// them), about `vertices` vertices in all; every other copy is nudged by up to 0.00002 mm.
Mesh triangleSoup(int64_t vertices) {
    const int columns = 100, rows = int(vertices / (6 * columns));
    const Mesh grid = wavyGrid(columns, rows);
    std::vector<Vec3> positions;
    positions.reserve(grid.faces().cornerCount());
    FaceList faces;
    faces.reserve(grid.faceCount(), grid.faces().cornerCount());
    uint32_t seed = 1;
    for (Face face : grid.faces()) {
        faces.beginFace();
        for (VertexIndex v : face) {
            Vec3 p = grid.positions()[size_t(v)];
            seed = seed * 1664525u + 1013904223u;
            if (seed & 0x100) p.x += float(seed >> 12 & 0xff) * (0.00002f / 255);
            faces.pushCorner(VertexIndex(positions.size()));
            positions.push_back(p);
        }
    }
    return Mesh(std::move(positions), std::move(faces));
}

// Catmull-Clark, three levels, on a torus of 40 x 25 = 1,000 quads (64,000 quads out).
template <class State>
void geometrySubdivisionLevel3(State& state) {
    const Mesh torus = buildPrimitive({PrimitiveKind::torus, {32, 32, 8}, 40, 25});
    size_t faces = 0;
    glyptane::bench::doNotOptimize(applySubdivision(torus, SubdivisionSettings{3}));
    for (auto _ : state) {
        Mesh result = applySubdivision(torus, SubdivisionSettings{3});
        faces = result.faceCount();
        glyptane::bench::doNotOptimize(result);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(faces));
    state.counters["faces_out"] = double(faces);
}
GLYPTANE_BENCHMARK(geometrySubdivisionLevel3);

// 250 copies of a 10,000-triangle torus (2.5 million triangles out).
template <class State>
void geometryArray250(State& state) {
    const Mesh torus = triangulate(buildPrimitive({PrimitiveKind::torus, {32, 32, 8}, 100, 50}));
    size_t faces = 0;
    glyptane::bench::doNotOptimize(applyArray(torus, ArraySettings{250, {1.1f, 0, 0}, {0, 0, 0}, true}));
    for (auto _ : state) {
        Mesh result = applyArray(torus, ArraySettings{250, {1.1f, 0, 0}, {0, 0, 0}, true});
        faces = result.faceCount();
        glyptane::bench::doNotOptimize(result);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(faces));
    state.counters["faces_out"] = double(faces);
}
GLYPTANE_BENCHMARK(geometryArray250);

// Solidify of a 100,000-triangle open surface (two shells and the rim).
template <class State>
void geometrySolidify100k(State& state) {
    const Mesh grid = wavyGrid(250, 200);
    size_t faces = 0;
    glyptane::bench::doNotOptimize(applySolidify(grid, SolidifySettings{2, -1}));
    for (auto _ : state) {
        Mesh result = applySolidify(grid, SolidifySettings{2, -1});
        faces = result.faceCount();
        glyptane::bench::doNotOptimize(result);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(faces));
    state.counters["faces_out"] = double(faces);
}
GLYPTANE_BENCHMARK(geometrySolidify100k);

// Merge by distance (0.0001 mm) over every vertex of an unwelded triangle soup; the argument is the
// vertex count. Linear cost shows as the same items_per_second at both sizes.
template <class State>
void geometryMergeByDistance(State& state) {
    const Mesh soup = triangleSoup(state.range(0));
    std::vector<VertexIndex> all(soup.vertexCount());
    std::iota(all.begin(), all.end(), 0);
    size_t vertices = 0;
    glyptane::bench::doNotOptimize(mergeVertices(soup, all, MergeMode::byDistance, 0.0001));
    for (auto _ : state) {
        auto result = mergeVertices(soup, all, MergeMode::byDistance, 0.0001);
        vertices = result.ok() ? result->vertexCount() : 0;
        glyptane::bench::doNotOptimize(result);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(soup.vertexCount()));
    state.counters["vertices_in"] = double(soup.vertexCount());
    state.counters["vertices_out"] = double(vertices);
}
GLYPTANE_BENCHMARK_ARGS(geometryMergeByDistance, 100000, 1000000);

}  // namespace
