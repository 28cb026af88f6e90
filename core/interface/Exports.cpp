// The three entry points of core.wasm: sw_alloc, sw_free and sw_call, a thin layer over Core::call.
//
// Result block: u32 LE length J of the JSON text, u32 LE length B of the result bytes, the J bytes of
// JSON, the B result bytes. The host frees it with sw_free after copying it out.
//
// Interrupted calls: a trap (or a host function that throws) abandons the call without unwinding, which
// leaves the module's stack pointer where the trapped frame put it and the call's guard set. The next
// entry notices the guard, puts the stack pointer back to the top of the stack (nothing of ours is on
// the stack between calls) and lets the core drop half-built state. The exported functions are thin
// frameless wrappers so that moving the stack pointer under them is safe.
//
// That keeps a trapped instance usable, not sound: the trapped call may have changed the document halfway
// (a group with only its first commands applied, a command applied but reported as failed). The page's
// worker therefore never calls a trapped instance again; it starts a new one from a copy of the memory
// taken between calls and runs the calls since (frontend/src/core/coreSession.ts).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "core/interface/CoreCall.h"

extern "C" char __stack_high;  // top of the stack, defined by wasm-ld

namespace {

bool g_inCall = false;

inline void setStackPointer(uintptr_t value) {
    __asm__ volatile(
        ".globaltype __stack_pointer, i32\n"
        "local.get %0\n"
        "global.set __stack_pointer\n" ::"r"(value));
}

// Runs at every entry, before anything uses the stack.
__attribute__((always_inline)) inline void enter() {
    if (g_inCall) {
        setStackPointer(reinterpret_cast<uintptr_t>(&__stack_high));
        g_inCall = false;
        glyptane::globalCore().recoverAfterInterruptedCall();
        std::fputs("recovered after an interrupted call\n", stderr);
    }
    g_inCall = true;
}

__attribute__((always_inline)) inline void leave() { g_inCall = false; }

__attribute__((noinline)) void* allocate(uint32_t n) {
    void* block = std::malloc(n ? n : 1);
    if (!block) __builtin_trap();  // out of memory: the host sees a trap and the module recovers
    return block;
}

__attribute__((noinline)) void* runCall(uint32_t nameAddress, uint32_t nameLength, uint32_t jsonAddress,
                                        uint32_t jsonLength, uint32_t bytesAddress, uint32_t bytesLength) {
    auto text = [](uint32_t address, uint32_t length) {
        return length ? std::string_view(reinterpret_cast<const char*>(static_cast<uintptr_t>(address)), length)
                      : std::string_view();
    };
    std::span<const uint8_t> input;
    if (bytesAddress != 0 && bytesLength != 0) {
        input = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(bytesAddress)),
                                         bytesLength);
    }
    glyptane::CallOutput output =
        glyptane::call(text(nameAddress, nameLength), text(jsonAddress, jsonLength), input);

    uint32_t j = static_cast<uint32_t>(output.json.size());
    uint32_t b = static_cast<uint32_t>(output.bytes.size());
    auto* block = static_cast<uint8_t*>(allocate(8 + j + b));
    std::memcpy(block, &j, 4);  // wasm32 is little-endian
    std::memcpy(block + 4, &b, 4);
    std::memcpy(block + 8, output.json.data(), j);
    if (b) std::memcpy(block + 8 + j, output.bytes.data(), b);
    return block;
}

}  // namespace

extern "C" {

__attribute__((export_name("sw_alloc"))) void* sw_alloc(uint32_t n) {
    enter();
    void* block = allocate(n);
    leave();
    return block;
}

__attribute__((export_name("sw_free"))) void sw_free(void* block) {
    enter();
    std::free(block);
    leave();
}

__attribute__((export_name("sw_call"))) void* sw_call(uint32_t nameAddress, uint32_t nameLength, uint32_t jsonAddress,
                                                      uint32_t jsonLength, uint32_t bytesAddress,
                                                      uint32_t bytesLength) {
    enter();
    void* block = runCall(nameAddress, nameLength, jsonAddress, jsonLength, bytesAddress, bytesLength);
    leave();
    return block;
}

}  // extern "C"
