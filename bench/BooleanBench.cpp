// Mesh booleans: two 128-segment spheres offset by half a radius, and a 25,000-triangle bumpy closed
// model against a copy of itself turned 30 degrees about z and shifted by a fifth of its box diagonal.
// Each operation reports the output triangle count and volume. The input repair and the soup and tree
// build of both shapes are measured alone as baselines: every boolean pays them.
#include <cmath>
#include <vector>

#include "bench/Harness.h"
#include "geometry/Primitives.h"
#include "geometry/boolean/MeshBoolean.h"
#include "geometry/boolean/TriangleSoup.h"

namespace {

using namespace glyptane;

struct Pair {
    Mesh first, second;
};

// Spheres of radius 10 (128 segments, 64 rings, 16,128 triangles each), the second moved by 5 mm along x.
const Pair& spheres() {
    static const Pair pair = [] {
        Mesh s = buildPrimitive({PrimitiveKind::sphere, {20, 20, 20}, 128, 64});
        return Pair{s, s.transformed(Mat4::translation({5, 0, 0}))};
    }();
    return pair;
}

// A UV sphere of radius 20 with 160 segments and 79 rings (24,960 triangles), its radius displaced by
// smooth bumps of up to 10 %, and the turned, shifted copy.
const Pair& bumpyModels() {
    static const Pair pair = [] {
        Mesh s = buildPrimitive({PrimitiveKind::sphere, {40, 40, 40}, 160, 79});
        std::vector<Vec3> moved;
        for (Vec3 p : s.positions()) {
            Vec3d d(p);
            const double r = length(d);
            const double theta = std::atan2(d.y, d.x), phi = std::acos(std::clamp(d.z / r, -1.0, 1.0));
            const double bump = 1 + 0.1 * std::sin(5 * theta) * std::sin(4 * phi) * std::sin(phi);
            moved.push_back((d * bump).toFloat());
        }
        Mesh model = s.withPositions(std::move(moved));
        const BoundingBox box = model.bounds();
        const Vec3d shift = (Vec3d(box.max) - Vec3d(box.min)) * 0.2;
        const double a = 30 * 3.14159265358979323846 / 180;
        Mat4 turn;
        turn(0, 0) = std::cos(a), turn(0, 1) = -std::sin(a);
        turn(1, 0) = std::sin(a), turn(1, 1) = std::cos(a);
        return Pair{model, model.transformed(Mat4::translation(shift) * turn)};
    }();
    return pair;
}

template <class State>
void runBoolean(State& state, BooleanOp op, const Pair& pair) {
    size_t triangles = 0;
    double volume = 0;
    for (auto _ : state) {
        BooleanOutcome out = MeshBoolean::compute(op, pair.first, pair.second);
        if (const Mesh* m = std::get_if<Mesh>(&out)) {
            triangles = m->triangleCount();
            volume = m->signedVolume();
        }
        glyptane::bench::doNotOptimize(out);
    }
    state.counters["out_triangles"] = double(triangles);
    state.counters["volume_mm3"] = volume;
    state.counters["in_triangles"] = double(pair.first.triangleCount() + pair.second.triangleCount());
}

template <class State>
void meshBooleanSpheresDifference(State& state) {
    runBoolean(state, BooleanOp::difference, spheres());
}
template <class State>
void meshBooleanSpheresUnion(State& state) {
    runBoolean(state, BooleanOp::unite, spheres());
}
template <class State>
void meshBooleanSpheresIntersect(State& state) {
    runBoolean(state, BooleanOp::intersect, spheres());
}
template <class State>
void meshBooleanModel25kDifference(State& state) {
    runBoolean(state, BooleanOp::difference, bumpyModels());
}
template <class State>
void meshBooleanModel25kUnion(State& state) {
    runBoolean(state, BooleanOp::unite, bumpyModels());
}
template <class State>
void meshBooleanModel25kIntersect(State& state) {
    runBoolean(state, BooleanOp::intersect, bumpyModels());
}

// Baselines: the parts of every boolean that do not depend on the operation.
template <class State>
void meshBooleanModel25kInputRepair(State& state) {
    const Pair& pair = bumpyModels();
    for (auto _ : state) {
        Mesh a = MeshBoolean::repairInput(pair.first), b = MeshBoolean::repairInput(pair.second);
        glyptane::bench::doNotOptimize(a);
        glyptane::bench::doNotOptimize(b);
    }
}
template <class State>
void meshBooleanModel25kSoupBuild(State& state) {
    const Pair& pair = bumpyModels();
    for (auto _ : state) {
        TriangleSoup a = TriangleSoup::build(pair.first), b = TriangleSoup::build(pair.second);
        glyptane::bench::doNotOptimize(a);
        glyptane::bench::doNotOptimize(b);
    }
}

GLYPTANE_BENCHMARK(meshBooleanSpheresDifference);
GLYPTANE_BENCHMARK(meshBooleanSpheresUnion);
GLYPTANE_BENCHMARK(meshBooleanSpheresIntersect);
GLYPTANE_BENCHMARK(meshBooleanModel25kDifference);
GLYPTANE_BENCHMARK(meshBooleanModel25kUnion);
GLYPTANE_BENCHMARK(meshBooleanModel25kIntersect);
GLYPTANE_BENCHMARK(meshBooleanModel25kInputRepair);
GLYPTANE_BENCHMARK(meshBooleanModel25kSoupBuild);

}  // namespace
