#pragma once
// Every way a call can fail inside the core, as values. ErrorMapping turns each into the key and args of
// the error envelope {"error":{"args":[...],"key":"..."},"ok":false}; that mapping lives in one place.
#include <string>
#include <variant>
#include <vector>

#include "core/document/CommandError.h"

namespace glyptane {

// An error raised by the core's own call code, already in key/args form ("engine.unknownCall", ...).
struct EngineError {
    std::string key;
    std::vector<std::string> args;
};

// A cancellable job was stopped ("engine.cancelled").
struct Cancelled {};

// An error carrying its own message key and args, raised by the assistant and exchange code.
struct MessageError {
    std::string key;
    std::vector<std::string> args;
};

// A nested JSON argument (command, options, plan) did not decode ("engine.badJSON").
struct JSONDecodeError {
    std::string description;
};

// A project file could not be read.
struct ProjectFormatError {
    enum class Kind { notAProject, newerVersion, unsupportedVersion };
    Kind kind = Kind::notAProject;
    long long version = 0;
};

// Anything else ("engine.unknown"); the description is diagnostic only.
struct UnknownError {
    std::string description;
};

using Failure =
    std::variant<EngineError, Cancelled, CommandError, MessageError, JSONDecodeError, ProjectFormatError, UnknownError>;

// The key and args of the error envelope for a failure.
struct ErrorKeyArgs {
    std::string key;
    std::vector<std::string> args;
};
ErrorKeyArgs mapFailure(const Failure& failure);

}  // namespace glyptane
