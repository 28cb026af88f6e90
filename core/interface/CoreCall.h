#pragma once
// The core's call interface in C++: call(name, json, bytes) -> {json, bytes}.
//
// Tests, benchmarks and glyptane-cli use it directly; the wasm exports (Exports.cpp) are a thin layer
// over the same function. Calls run strictly one after another; nothing here is re-entrant.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glyptane {

struct EngineDocument;

struct CallOutput {
    std::string json;
    std::vector<uint8_t> bytes;
};

// One core: one lazily created engine document and the calls that read and change it.
class Core {
public:
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Runs one call. The name and the argument text are UTF-8 (invalid sequences read as U+FFFD);
    // malformed argument text runs the call with every argument absent.
    CallOutput call(std::string_view name, std::string_view json, std::span<const uint8_t> bytes = {});

    // The engine document, or nullptr before the first call that needs one.
    EngineDocument* engineDocument() { return engine_.get(); }

    // Called when a previous call never returned (the module trapped): drops the state that call may have
    // left half-built (an open group, previews, caches). What the call had already changed in the document
    // stays changed.
    void recoverAfterInterruptedCall();

private:
    std::unique_ptr<EngineDocument> engine_;
};

// The process's one core, behind the module's exports and glyptane-cli.
Core& globalCore();

inline CallOutput call(std::string_view name, std::string_view json, std::span<const uint8_t> bytes = {}) {
    return globalCore().call(name, json, bytes);
}

}  // namespace glyptane
