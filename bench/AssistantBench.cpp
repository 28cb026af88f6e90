// The Say-it planner: "quickPlan" of the five examples the sheet offers, through the call interface as the
// front end makes it (the keyword planner, the sanitiser and the step displays). The planner runs on
// every Plan press; its patterns are compiled once, by the untimed first pass.
#include <string>

#include "bench/Harness.h"
#include "core/interface/CoreCall.h"
#include "core/interface/JSONValue.h"

namespace {

const char* const kExamples[] = {"a red mug with a handle", "three stacked cubes", "a snowman", "a table",
                                 "a blue torus on top of a cube"};

std::string quickPlanArgs(const char* request) {
    std::string voiceArgs = "{\"request\":";
    glyptane::json::appendString(voiceArgs, request);
    voiceArgs += ",\"sceneNames\":[\"Cube\",\"Body\",\"Handle\"]}";
    std::string args = "{\"voice\":\"quickPlan\",\"voiceArgs\":";
    glyptane::json::appendString(args, voiceArgs);
    return args + "}";
}

// state.range(0): which example (0 mug, 1 stacked cubes, 2 snowman, 3 table, 4 torus on a cube)
template <class State>
void quickPlan(State& state) {
    glyptane::Core core;
    const std::string args = quickPlanArgs(kExamples[state.range(0)]);
    size_t bytes = 0;
    for (auto _ : state) {
        glyptane::CallOutput out = core.call("voice", args);
        bytes = out.json.size();
        glyptane::bench::doNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["answer_bytes"] = double(bytes);
}
GLYPTANE_BENCHMARK_ARGS(quickPlan, 0, 1, 2, 3, 4);

}  // namespace
