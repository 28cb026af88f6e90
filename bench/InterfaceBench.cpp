// The call boundary: the JSON writer on a large float array, and the cost of one "info" call.
#include <vector>

#include "bench/Harness.h"
#include "core/interface/CoreCall.h"
#include "core/interface/JSONValue.h"

namespace {

std::vector<float> sampleFloats(size_t count) {
    std::vector<float> values(count);
    uint32_t seed = 12345;
    for (auto& v : values) {
        seed = seed * 1664525u + 1013904223u;
        v = float(int32_t(seed >> 8) % 200000) / 1000.0f - 100.0f;  // mm with three decimals, like positions
    }
    return values;
}

// A JSONValue array of one million floats, written as text.
template <class State>
void jsonWriterFloats(State& state) {
    const std::vector<float> values = sampleFloats(1000000);
    const glyptane::JSONValue array = glyptane::JSONValue::floats(values);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = array.write();
        bytes = text.size();
        glyptane::bench::doNotOptimize(text);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
    state.counters["text_bytes"] = double(bytes);
}
GLYPTANE_BENCHMARK(jsonWriterFloats);

template <class State>
void infoCall(State& state) {
    glyptane::Core core;
    for (auto _ : state) {
        glyptane::CallOutput out = core.call("info", "{}");
        glyptane::bench::doNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
GLYPTANE_BENCHMARK(infoCall);

}  // namespace
