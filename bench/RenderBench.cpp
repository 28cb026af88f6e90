// The renderer's lighting precomputation, done once at start on the processor: the prefiltered studio
// sky (64 x 64 cube, 6 levels, 96 samples per prefiltered texel), its nine spherical-harmonic
// coefficients (64 x 128 cells) and the 32 x 32 split-sum table (128 samples per texel); each alone and
// all together, as the engine module does them when the page makes its renderer.
#include "bench/Harness.h"
#include "engine/render/EnvBrdfLut.h"
#include "engine/render/Environment.h"

namespace {

using namespace glyptane::engine;

template <class State>
void lightingPrefilteredCube(State& state) {
    for (auto _ : state) {
        EnvironmentCube cube = prefilteredEnvironment(studioSky);
        glyptane::bench::doNotOptimize(cube.texels.data());
    }
}
GLYPTANE_BENCHMARK(lightingPrefilteredCube);

template <class State>
void lightingSphericalHarmonics(State& state) {
    for (auto _ : state) {
        ShCoefficients sh = irradianceSh(studioSky);
        glyptane::bench::doNotOptimize(sh);
    }
}
GLYPTANE_BENCHMARK(lightingSphericalHarmonics);

template <class State>
void lightingSplitSumTable(State& state) {
    for (auto _ : state) {
        std::vector<float> lut = computeEnvBrdfLut();
        glyptane::bench::doNotOptimize(lut.data());
    }
}
GLYPTANE_BENCHMARK(lightingSplitSumTable);

template <class State>
void lightingPrecomputation(State& state) {
    for (auto _ : state) {
        EnvironmentCube cube = prefilteredEnvironment(studioSky);
        ShCoefficients sh = irradianceSh(studioSky);
        std::vector<float> lut = computeEnvBrdfLut();
        glyptane::bench::doNotOptimize(cube.texels.data());
        glyptane::bench::doNotOptimize(sh);
        glyptane::bench::doNotOptimize(lut.data());
    }
}
GLYPTANE_BENCHMARK(lightingPrecomputation);

}  // namespace
