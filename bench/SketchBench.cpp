// The sketch solids at their limits: an outline of up to 20,000 points with 100 holes extruded (checks,
// crossing sweep, hole bridges and ear cutting included), and a profile spun with 512 segments.
// items_per_second counts input points, so the figures of different sizes compare directly.
#include <cmath>
#include <numbers>
#include <vector>

#include "bench/Harness.h"
#include "core/sketch/SketchSolids.h"

namespace {

using namespace glyptane;

constexpr double kPi = std::numbers::pi;

// A wavy circle of n points, radius 200 mm, with a 10 x 10 grid of round holes of 40 points each.
SketchExtrusion wavyPlate(int n) {
    SketchExtrusion sketch;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n, r = 200 + 2 * std::sin(a * 300);
        sketch.outline.points.push_back({float(r * std::cos(a)), float(r * std::sin(a))});
    }
    for (int gx = 0; gx < 10; ++gx)
        for (int gy = 0; gy < 10; ++gy) {
            Polygon2D hole;
            for (int k = 0; k < 40; ++k) {
                const double a = -2 * kPi * k / 40;
                hole.points.push_back({float(-90 + 20 * gx + 6 * std::cos(a)), float(-90 + 20 * gy + 6 * std::sin(a))});
            }
            sketch.holes.push_back(std::move(hole));
        }
    sketch.height = 3;
    return sketch;
}

template <class State>
void sketchExtrusion(State& state) {
    const SketchExtrusion sketch = wavyPlate(int(state.range(0)));
    const size_t points = sketch.outline.points.size() + 100 * 40;
    (void)extrudeSketch(sketch);
    for (auto _ : state) {
        auto solid = extrudeSketch(sketch);
        bench::doNotOptimize(solid);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points));
}
GLYPTANE_BENCHMARK_ARGS(sketchExtrusion, 1000, 20000);

// A vase-like profile of n points along a wavy wall, closed by the axis.
template <class State>
void sketchRevolution(State& state) {
    const int n = int(state.range(0));
    SketchRevolution sketch;
    sketch.profile.points.push_back({0, 0});
    for (int i = 0; i < n; ++i) {
        const double y = 100.0 * i / (n - 1);
        sketch.profile.points.push_back({float(30 + 8 * std::sin(y / 9)), float(y)});
    }
    sketch.profile.points.push_back({0, 100});
    sketch.segments = 512;
    (void)revolveSketch(sketch);
    for (auto _ : state) {
        auto solid = revolveSketch(sketch);
        bench::doNotOptimize(solid);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
GLYPTANE_BENCHMARK_ARGS(sketchRevolution, 200, 2000);

}  // namespace
