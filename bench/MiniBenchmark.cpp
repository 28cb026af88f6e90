#if defined(__wasi__)
#include "bench/MiniBenchmark.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace glyptane::bench {

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The process's processor time (Node's, the engine's helper threads included), or a negative value when
// the host cannot tell: on a shared machine it counts what the program ran, not what it waited.
double processorNow() {
    timespec t;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return -1;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Case {
    std::string name;
    Body body;
    std::vector<int64_t> arguments;
};

std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
}

}  // namespace

State::Iterator State::begin() {
    started_ = now();
    processorStarted_ = processorNow();
    return {iterations_};
}

void State::PauseTiming() {
    elapsed_ += now() - started_;
    processor_ += processorNow() - processorStarted_;
}
void State::ResumeTiming() {
    started_ = now();
    processorStarted_ = processorNow();
}
void State::finish() {
    elapsed_ += now() - started_;
    processor_ += processorNow() - processorStarted_;
}

bool registerCase(const char* name, Body body, std::initializer_list<int64_t> arguments) {
    cases().push_back({name, body, arguments});
    return true;
}

}  // namespace glyptane::bench

using glyptane::bench::State;

// Runs every case, or those whose name contains the first argument.
int main(int argc, char** argv) {
    const char* filter = argc > 1 ? argv[1] : "";
    std::printf("%-44s %14s %14s %12s  %s\n", "Benchmark (wasm)", "Time", "CPU", "Iterations", "Counters");
    for (const auto& c : glyptane::bench::cases()) {
        std::vector<int64_t> arguments = c.arguments;
        if (arguments.empty()) arguments.push_back(0);
        for (int64_t argument : arguments) {
            std::string name = c.name + (c.arguments.empty() ? "" : "/" + std::to_string(argument));
            if (!std::strstr(name.c_str(), filter)) continue;
            int64_t iterations = 1;
            State state(iterations, argument);
            // One untimed pass first: the engine compiles hot code in tiers and the module's memory
            // grows on first use, neither of which a repeated call pays.
            c.body(state);
            for (;;) {
                state = State(iterations, argument);
                c.body(state);
                state.finish();
                if (state.elapsedSeconds() >= 0.5 || iterations >= 1000000000) break;
                double perIteration = std::max(state.elapsedSeconds() / double(iterations), 1e-9);
                iterations = std::max<int64_t>(iterations + 1, int64_t(0.6 / perIteration));
            }
            double seconds = state.elapsedSeconds() / double(iterations);
            std::string counters;
            char buffer[96];
            if (state.items()) {
                std::snprintf(buffer, sizeof buffer, "items_per_second=%.4g/s ", double(state.items()) / state.elapsedSeconds());
                counters += buffer;
            }
            if (state.bytes()) {
                std::snprintf(buffer, sizeof buffer, "bytes_per_second=%.4gMi/s ",
                              double(state.bytes()) / state.elapsedSeconds() / 1048576.0);
                counters += buffer;
            }
            for (const auto& [key, value] : state.counters) {
                std::snprintf(buffer, sizeof buffer, "%s=%.6g ", key.c_str(), value);
                counters += buffer;
            }
            const double processor =
                glyptane::bench::processorNow() < 0 ? 0 : state.processorSeconds() / double(iterations);
            std::printf("%-44s %11.4f ms %11.4f ms %12lld  %s%s\n", name.c_str(), seconds * 1e3, processor * 1e3,
                        (long long)iterations, counters.c_str(), state.label().c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
#endif
