// Picking and element selection through the core's call interface (argument and camera decoding, the
// selection stored and the answer written included), on a sphere of 500,000 faces (1000 segments x 500
// rings, 100 mm across, 499,002 vertices) seen from the side by a 1000 x 1000 pixel camera. A tap runs on
// every click in an edit mode. Every name starts with "picking", so `bench/run.sh picking` runs them all;
// stateBaselineInfo (StateBench) is the cost of a call that does nothing.
//
//   pickingTapVertex/500000         a vertex tap on the front of the sphere: every vertex placed against
//                                   the tap's square (no division), the faces around the tap kept, the
//                                   candidates sorted, one visibility ray through the kept faces.
//   pickingTapVertexHidden/500000   a tap on the outline where the nearest candidate lies on the back:
//                                   rays for the hidden candidates first (each ends at the first face in
//                                   the way), then the visible one; the candidates come off a heap.
//   pickingTapEdge/500000           an edge tap: the edges of the faces around the tap measured, then one
//                                   visibility ray; the document keeps the tapped edge without a look-up.
//   pickingTapFace/500000           a face tap: the camera's ray against the faces around its screen point.
//   pickingBoxSelectVertex/500000   a rectangle over a quarter of the sphere's screen box, vertex mode.
//   pickingBoxSelectFace/500000     the same rectangle in face mode (hidden faces included).
//   pickingPick/500000              object picking of the sphere (its evaluated mesh, world space).
#include <cmath>
#include <string>

#include "bench/Harness.h"
#include "core/document/Document.h"
#include "core/engine/EngineDocument.h"
#include "core/interface/CoreCall.h"
#include "core/interface/JSONValue.h"
#include "geometry/Primitives.h"

namespace {

using namespace glyptane;

constexpr double kTan = 0.41421356;  // tan(22.5 degrees): a 45 degree field of view
constexpr Vec3d kEye{0, -250, 50};   // level with the sphere's centre, 250 mm in front of it
constexpr Vec3d kForward{0, 1, 0}, kRight{1, 0, 0}, kUp{0, 0, 1};

// built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on a literal + temporary string
std::string vec(Vec3d v) {
    std::string out = "[";
    out += std::to_string(v.x);
    out += ',';
    out += std::to_string(v.y);
    out += ',';
    out += std::to_string(v.z);
    out += ']';
    return out;
}

// The viewport's pick camera text for the pixel (x, y) of a 1000 x 1000 view from kEye.
std::string cameraText(double x, double y) {
    const Vec3d rx = kRight / kTan, ry = kUp / kTan;
    const std::pair<Vec3d, double> rows[4] = {
        {rx, -dot(rx, kEye)}, {ry, -dot(ry, kEye)}, {kForward, -dot(kForward, kEye)}, {kForward, -dot(kForward, kEye)}};
    double m[16];
    for (int row = 0; row < 4; ++row) {
        m[row] = rows[row].first.x;
        m[4 + row] = rows[row].first.y;
        m[8 + row] = rows[row].first.z;
        m[12 + row] = rows[row].second;
    }
    std::string out = "{\"viewProj\":[";
    for (int i = 0; i < 16; ++i) {
        if (i) out += ',';
        out += std::to_string(m[i]);
    }
    const double nx = 2 * x / 1000 - 1, ny = 1 - 2 * y / 1000;
    const Vec3d direction = normalizedOrZero(kForward + kRight * (nx * kTan) + kUp * (ny * kTan));
    out += "],\"width\":1000,\"height\":1000,\"eye\":" + vec(kEye) + ",\"forward\":" + vec(kForward) +
           ",\"ortho\":false,\"orthoBack\":10000,\"rayOrigin\":" + vec(kEye) + ",\"rayDirection\":" + vec(direction) + "}";
    return out;
}

std::string tapArgs(double x, double y) {
    std::string args = "{\"camera\":";
    json::appendString(args, cameraText(x, y));
    return args + ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"density\":2}";
}

std::string boxArgs(double x0, double y0, double x1, double y1) {
    std::string args = "{\"camera\":";
    json::appendString(args, cameraText(x1, y1));
    return args + ",\"x0\":" + std::to_string(x0) + ",\"y0\":" + std::to_string(y0) + ",\"x1\":" + std::to_string(x1) +
           ",\"y1\":" + std::to_string(y1) + "}";
}

// A core holding the sphere resting on the ground (centre at z = 50), selected and in the given mode.
void fillWithSphere(Core& core, int64_t faces, const char* mode) {
    core.call("new", "");
    PrimitiveSpec spec;
    spec.kind = PrimitiveKind::sphere;
    spec.size = {100, 100, 100};
    spec.rings = int64_t(std::lround(std::sqrt(double(faces) / 2)));
    spec.segments = faces / spec.rings;
    Document& document = core.engineDocument()->document;
    auto result = document.apply(command::AddMesh{buildPrimitive(spec), "Sphere", Vec3{0, 0, 50}, std::nullopt});
    const ObjectID id = result.ok() ? result->createdObjects[0] : ObjectID{};
    document.setSelection(Selection{{id}, id, {}});
    if (mode) core.call("setEditMode", std::string("{\"mode\":\"") + mode + "\"}");
}

template <class State>
void run(State& state, const char* mode, const char* call, const std::string& args) {
    Core core;
    fillWithSphere(core, state.range(0), mode);
    bench::doNotOptimize(core.call(call, args));  // the first call syncs the object cache
    for (auto _ : state) bench::doNotOptimize(core.call(call, args));
}

// The sphere's screen radius from kEye is about 500 * 50 / (250 * kTan) = 241 px around (500, 500).
template <class State>
void pickingTapVertex(State& state) {
    run(state, "vertex", "tapElement", tapArgs(530, 470));
}
GLYPTANE_BENCHMARK_ARGS(pickingTapVertex, 500000);

template <class State>
void pickingTapVertexHidden(State& state) {
    run(state, "vertex", "tapElement", tapArgs(500, 500 - 252));
}
GLYPTANE_BENCHMARK_ARGS(pickingTapVertexHidden, 500000);

template <class State>
void pickingTapEdge(State& state) {
    run(state, "edge", "tapElement", tapArgs(530, 470));
}
GLYPTANE_BENCHMARK_ARGS(pickingTapEdge, 500000);

template <class State>
void pickingTapFace(State& state) {
    run(state, "face", "tapElement", tapArgs(530, 470));
}
GLYPTANE_BENCHMARK_ARGS(pickingTapFace, 500000);

template <class State>
void pickingBoxSelectVertex(State& state) {
    run(state, "vertex", "boxSelect", boxArgs(380, 380, 500, 500));
}
GLYPTANE_BENCHMARK_ARGS(pickingBoxSelectVertex, 500000);

template <class State>
void pickingBoxSelectFace(State& state) {
    run(state, "face", "boxSelect", boxArgs(380, 380, 500, 500));
}
GLYPTANE_BENCHMARK_ARGS(pickingBoxSelectFace, 500000);

template <class State>
void pickingPick(State& state) {
    run(state, nullptr, "pick", "{\"origin\":[0,-250,50],\"direction\":[0.1,1,0.1]}");
}
GLYPTANE_BENCHMARK_ARGS(pickingPick, 500000);

}  // namespace
