// Mesh booleans: two 128-segment spheres offset by half a radius; a 25,000-triangle bumpy closed model
// against a copy of itself turned 30 degrees about z and shifted by a fifth of its box diagonal; the
// cow Spot (a real closed model, 5,856 quads, scaled to 40 mm) against a turned, shifted copy and against
// a copy nudged by 1e-3 mm; and nearly coincident primitives (a sphere and its copy turned by 1e-3 rad,
// or moved by 1e-3 mm, a cube and its copy turned by 1e-4 rad). Each operation reports the output
// triangle count and volume (0 when refused). The input repair and the soup and tree build of both
// shapes are measured alone as baselines: every boolean pays them.
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/Harness.h"
#include "core/exchange/OBJReader.h"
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

// Spot, read once (the path is relative to the repository root, where both runners start), scaled by
// 40 and welded as the boolean does; the second shape turned 30 degrees about z and shifted by 8 mm, or
// moved by 1e-3 mm along x.
const Mesh& spot() {
    static const Mesh mesh = [] {
        std::ifstream in("geometry/tests/models/spot.obj", std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto parts = OBJReader::read(bytes);
        if (!parts || parts->empty()) return Mesh();
        return MeshBoolean::repairInput(parts->front().mesh.transformed(Mat4::scaling({40, 40, 40})));
    }();
    return mesh;
}
const Pair& spotTurned() {
    static const Pair pair = [] {
        const double a = 30 * 3.14159265358979323846 / 180;
        Mat4 turn;
        turn(0, 0) = std::cos(a), turn(0, 1) = -std::sin(a);
        turn(1, 0) = std::sin(a), turn(1, 1) = std::cos(a);
        return Pair{spot(), spot().transformed(Mat4::translation({8, 3, 2}) * turn)};
    }();
    return pair;
}
const Pair& spotNudged() {
    static const Pair pair{spot(), spot().transformed(Mat4::translation({1e-3, 0, 0}))};
    return pair;
}

// A rotation by `angle` about the axis (0.3, 0.5, 1).
Mat4 turnedBy(double angle) {
    const Vec3d axis = normalizedOrZero(Vec3d{0.3, 0.5, 1});
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Mat4 m;
    m(0, 0) = t * axis.x * axis.x + c, m(0, 1) = t * axis.x * axis.y - s * axis.z,
         m(0, 2) = t * axis.x * axis.z + s * axis.y;
    m(1, 0) = t * axis.x * axis.y + s * axis.z, m(1, 1) = t * axis.y * axis.y + c,
         m(1, 2) = t * axis.y * axis.z - s * axis.x;
    m(2, 0) = t * axis.x * axis.z - s * axis.y, m(2, 1) = t * axis.y * axis.z + s * axis.x,
         m(2, 2) = t * axis.z * axis.z + c;
    return m;
}
const Mesh& nearSphere() {
    static const Mesh s = buildPrimitive({PrimitiveKind::sphere, {20, 20, 20}, 64, 32});
    return s;
}
const Pair& sphereTurned() {
    static const Pair pair{nearSphere(), nearSphere().transformed(turnedBy(1e-3))};
    return pair;
}
const Pair& sphereMoved() {
    static const Pair pair{nearSphere(), nearSphere().transformed(Mat4::translation({1e-3, 0, 0}))};
    return pair;
}
const Pair& cubeTurned() {
    static const Pair pair = [] {
        Mesh c = buildPrimitive({PrimitiveKind::cube, {20, 20, 20}, 1, 1});
        return Pair{c, c.transformed(turnedBy(1e-4))};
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

template <class State>
void meshBooleanSpotTurnedUnion(State& state) {
    runBoolean(state, BooleanOp::unite, spotTurned());
}
template <class State>
void meshBooleanSpotTurnedDifference(State& state) {
    runBoolean(state, BooleanOp::difference, spotTurned());
}
template <class State>
void meshBooleanSpotNudgedUnion(State& state) {
    runBoolean(state, BooleanOp::unite, spotNudged());
}
template <class State>
void meshBooleanSpotNudgedDifference(State& state) {
    runBoolean(state, BooleanOp::difference, spotNudged());
}
template <class State>
void meshBooleanNearSphereTurnedUnion(State& state) {
    runBoolean(state, BooleanOp::unite, sphereTurned());
}
template <class State>
void meshBooleanNearSphereMovedDifference(State& state) {
    runBoolean(state, BooleanOp::difference, sphereMoved());
}
template <class State>
void meshBooleanNearCubeTurnedDifference(State& state) {
    runBoolean(state, BooleanOp::difference, cubeTurned());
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
GLYPTANE_BENCHMARK(meshBooleanSpotTurnedUnion);
GLYPTANE_BENCHMARK(meshBooleanSpotTurnedDifference);
GLYPTANE_BENCHMARK(meshBooleanSpotNudgedUnion);
GLYPTANE_BENCHMARK(meshBooleanSpotNudgedDifference);
GLYPTANE_BENCHMARK(meshBooleanNearSphereTurnedUnion);
GLYPTANE_BENCHMARK(meshBooleanNearSphereMovedDifference);
GLYPTANE_BENCHMARK(meshBooleanNearCubeTurnedDifference);
GLYPTANE_BENCHMARK(meshBooleanModel25kInputRepair);
GLYPTANE_BENCHMARK(meshBooleanModel25kSoupBuild);

}  // namespace
