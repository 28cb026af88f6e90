#pragma once
// The table of call names, in the order the dispatcher compares them. A name whose behaviour is not
// built has no handler and answers "engine.unknownCall" like an unknown name.
#include <cstdint>
#include <span>
#include <string_view>

#include "core/interface/Args.h"
#include "core/interface/Reply.h"

namespace glyptane {

struct EngineDocument;

// engine is nullptr for calls that do not touch the document.
using CallHandler = CallResult (*)(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);

struct CallEntry {
    std::string_view name;
    CallHandler handler;
    bool needsDocument;
};

// The entry of that exact (case-sensitive) name, or nullptr.
const CallEntry* findCall(std::string_view name);

// Where findCall looks for names it does not know: nullptr in the program; the test build of the core
// module sets it to its own calls (core/interface/testing).
extern const CallEntry* (*findExtraCall)(std::string_view name);

}  // namespace glyptane
