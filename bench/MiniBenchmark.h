#pragma once
// MiniBenchmark: the benchmark runner of the wasm build. It repeats a body until it has run for about
// half a second (at least once) and prints the mean time per iteration (wall and processor time) and the
// throughput counters, in a layout close to Google Benchmark's console output so that native and wasm
// figures read side by side.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace glyptane::bench {

class State {
public:
    State(int64_t iterations, int64_t argument) : iterations_(iterations), argument_(argument) {}

    struct Iterator {
        int64_t left;
        int operator*() const { return 0; }
        Iterator& operator++() {
            --left;
            return *this;
        }
        bool operator!=(const Iterator&) const { return left > 0; }
    };
    Iterator begin();
    Iterator end() { return {0}; }

    int64_t range(int) const { return argument_; }
    int64_t iterations() const { return iterations_; }
    void SetItemsProcessed(int64_t items) { items_ = items; }
    void SetBytesProcessed(int64_t bytes) { bytes_ = bytes; }
    void SetLabel(const std::string& label) { label_ = label; }
    void PauseTiming();
    void ResumeTiming();
    std::map<std::string, double> counters;

    double elapsedSeconds() const { return elapsed_; }
    double processorSeconds() const { return processor_; }
    int64_t items() const { return items_; }
    int64_t bytes() const { return bytes_; }
    const std::string& label() const { return label_; }
    void finish();

private:
    int64_t iterations_;
    int64_t argument_;
    int64_t items_ = 0;
    int64_t bytes_ = 0;
    std::string label_;
    double started_ = 0;
    double elapsed_ = 0;
    double processorStarted_ = 0;
    double processor_ = 0;
};

using Body = void (*)(State&);
bool registerCase(const char* name, Body body, std::initializer_list<int64_t> arguments);

}  // namespace glyptane::bench
