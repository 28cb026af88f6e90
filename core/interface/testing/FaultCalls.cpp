// A call that only the test build of the core module carries (core-faults.wasm): it runs another call
// with a trap armed at its n-th allocation, the way running out of memory stops a call wherever it
// happens to allocate. The host's handling of traps is tested with it at every allocation of a changing
// command.
//
//   "trapAfterAllocations"  label: the call to run, command: its argument text, bytes: n
//     n >= 1: the n-th allocation (operator new) from the start of the inner call traps;
//     n absent or 0: nothing traps.
//   Answers {"allocations":count,"answer":<the inner call's answer>} when nothing trapped.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "core/interface/CallTable.h"
#include "core/interface/CoreCall.h"
#include "core/interface/JSONValue.h"

namespace {

int64_t g_allocations = 0;       // allocations since the inner call began
int64_t g_trapAtAllocation = 0;  // 0: no trap armed

glyptane::CallResult trapAfterAllocations(glyptane::EngineDocument* engine, const glyptane::Args& args,
                                          std::span<const uint8_t> bytes) {
    std::string name = args.label.value_or("");
    const glyptane::CallEntry* inner = glyptane::findCall(name);
    if (!inner || !inner->handler) return glyptane::EngineError{"engine.unknownCall", {name}};
    glyptane::Args innerArgs = glyptane::Args::decode(args.command.value_or("{}"));
    g_allocations = 0;
    g_trapAtAllocation = args.bytes.value_or(0);
    glyptane::CallResult result = inner->handler(inner->needsDocument ? engine : nullptr, innerArgs, bytes);
    int64_t count = g_allocations;
    g_trapAtAllocation = 0;
    std::string answer = result.ok() ? result.value().json : glyptane::errorEnvelope(result.failure());
    glyptane::JSONValue fields = glyptane::JSONValue::object();
    fields.set("allocations", count);
    fields.set("answer", glyptane::JSONValue::raw(answer));
    return glyptane::Reply::payload(fields);
}

constexpr glyptane::CallEntry kFaultCalls[] = {
    {"trapAfterAllocations", trapAfterAllocations, true},
};

const glyptane::CallEntry* findFaultCall(std::string_view name) {
    for (const glyptane::CallEntry& entry : kFaultCalls) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

[[maybe_unused]] const bool g_registered = (glyptane::findExtraCall = findFaultCall, true);

}  // namespace

// Every allocation of the core's C++ code comes here in this build (it replaces the library's).
void* operator new(std::size_t size) {
    ++g_allocations;
    if (g_trapAtAllocation > 0 && g_allocations == g_trapAtAllocation) __builtin_trap();
    if (void* block = std::malloc(size ? size : 1)) return block;
    __builtin_trap();  // out of memory, as the library's operator new does without exceptions
}
