#pragma once
// One benchmark body, two runners: natively the body runs under Google Benchmark; in the wasm build
// (where Google Benchmark does not exist) under MiniBenchmark, a small runner with the same State
// surface. Bodies are templates over the State type:
//
//   template <class State> void jsonWriterFloats(State& state) { for (auto _ : state) {...} }
//   GLYPTANE_BENCHMARK(jsonWriterFloats);
//   GLYPTANE_BENCHMARK_ARGS(mergeByDistance, 100000, 1000000);   // state.range(0)
#include <cstdint>

#if defined(__wasi__)
#include "bench/MiniBenchmark.h"
// "for (auto _ : state)" is the runners' idiom; the loop variable is unused on purpose
#pragma clang diagnostic ignored "-Wunused-variable"
#define GLYPTANE_BENCHMARK(fn) \
    [[maybe_unused]] static const bool fn##_registered = ::glyptane::bench::registerCase(#fn, fn<::glyptane::bench::State>, {})
#define GLYPTANE_BENCHMARK_ARGS(fn, ...)                                                               \
    [[maybe_unused]] static const bool fn##_registered =                                               \
        ::glyptane::bench::registerCase(#fn, fn<::glyptane::bench::State>, {__VA_ARGS__})
namespace glyptane::bench {
template <class T>
inline void doNotOptimize(const T& value) {
    asm volatile("" : : "r"(&value) : "memory");
}
}  // namespace glyptane::bench
#else
#include <benchmark/benchmark.h>
#include <malloc.h>
#define GLYPTANE_BENCHMARK(fn)                                                                          \
    [[maybe_unused]] static ::benchmark::internal::Benchmark* fn##_registered =                       \
        ::benchmark::RegisterBenchmark(#fn, fn<::benchmark::State>)->Unit(::benchmark::kMillisecond)
#define GLYPTANE_BENCHMARK_ARGS(fn, ...)                                                                  \
    [[maybe_unused]] static ::benchmark::internal::Benchmark* fn##_registered =                         \
        ::benchmark::RegisterBenchmark(#fn, fn<::benchmark::State>)->Unit(::benchmark::kMillisecond)    \
            ->ArgsProduct({{__VA_ARGS__}})
namespace glyptane::bench {
template <class T>
inline void doNotOptimize(const T& value) {
    ::benchmark::DoNotOptimize(value);
}
// Native benchmarks keep freed memory in the process (glibc would otherwise hand large blocks back and map
// them afresh every iteration, and first-touch page faults on a virtual machine can cost more than the
// work measured). The wasm module keeps its grown memory too, so the two runs compare like for like.
inline const bool kHeapRetained = [] {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();
}  // namespace glyptane::bench
#endif
