#pragma once
// CommandError: why a scene command was refused. A failed command changes nothing.
#include <string>
#include <variant>

namespace glyptane {

// Failures of the mesh boolean, wrapped by CommandError::boolean.
struct BooleanError {
    struct NotClosed {
        std::string which;  // the object's name once the command has named it
    };
    struct TooComplex {
        long long triangles = 0;
    };
    struct EmptyResult {};
    struct CannotCombine {};  // no attempt gave a sound solid
    std::variant<NotClosed, TooComplex, EmptyResult, CannotCombine> kind;
};

struct CommandError {
    struct ObjectNotFound {
        std::string id;  // the first id that named no object, for diagnostics
    };
    struct Boolean {
        BooleanError error;
    };
    struct InvalidParameter {
        std::string message;  // the text the user sees
    };
    struct InvalidSelection {};
    struct Cycle {};
    std::variant<ObjectNotFound, Boolean, InvalidParameter, InvalidSelection, Cycle> kind;

    static CommandError objectNotFound(std::string id = {}) { return {ObjectNotFound{std::move(id)}}; }
    static CommandError invalidParameter(std::string message) { return {InvalidParameter{std::move(message)}}; }
    static CommandError invalidSelection() { return {InvalidSelection{}}; }
    static CommandError cycle() { return {Cycle{}}; }
    static CommandError boolean(BooleanError error) { return {Boolean{std::move(error)}}; }
};

}  // namespace glyptane
