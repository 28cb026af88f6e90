/*
 * Translates each kind of failure into the message key and string arguments that errorEnvelope
 * writes out. mapFailure visits the Failure variant and passes command errors to mapCommandError,
 * which in turn unpacks boolean errors one level deeper. The visitors have no catch-all overload,
 * so a new alternative in one of these variants does not compile until it gets a key here.
 */
#include "core/interface/Failure.h"

namespace glyptane {

namespace {

// Only some errors carry details: a plain one such as Cycle returns an empty argument list, and
// the key alone tells it apart.
ErrorKeyArgs mapCommandError(const CommandError& error) {
    struct Visitor {
        ErrorKeyArgs operator()(const CommandError::ObjectNotFound&) const { return {"command.objectNotFound", {}}; }
        ErrorKeyArgs operator()(const CommandError::Boolean& b) const {
            // The boolean error holds a variant of its own, so it needs a second visit; its keys
            // all share the prefix "command.boolean.".
            struct Inner {
                ErrorKeyArgs operator()(const BooleanError::NotClosed& e) const {
                    return {"command.boolean.notClosed", {e.which}};
                }
                ErrorKeyArgs operator()(const BooleanError::TooComplex& e) const {
                    // Arguments are strings, so counts go out as decimal text: 1200000 triangles
                    // become "1200000".
                    return {"command.boolean.tooComplex", {std::to_string(e.triangles)}};
                }
                ErrorKeyArgs operator()(const BooleanError::EmptyResult&) const {
                    return {"command.boolean.emptyResult", {}};
                }
                ErrorKeyArgs operator()(const BooleanError::CannotCombine&) const {
                    return {"command.boolean.cannotCombine", {}};
                }
            };
            return std::visit(Inner{}, b.error.kind);
        }
        ErrorKeyArgs operator()(const CommandError::InvalidParameter& e) const {
            return {"command.invalidParameter", {e.message}};
        }
        ErrorKeyArgs operator()(const CommandError::InvalidSelection&) const {
            return {"command.invalidSelection", {}};
        }
        ErrorKeyArgs operator()(const CommandError::Cycle&) const { return {"command.cycle", {}}; }
    };
    return std::visit(Visitor{}, error.kind);
}

}  // namespace

// Takes the failure by const reference and copies the strings out, so the result stays valid after
// the failure is gone.
ErrorKeyArgs mapFailure(const Failure& failure) {
    struct Visitor {
        ErrorKeyArgs operator()(const EngineError& e) const { return {e.key, e.args}; }
        ErrorKeyArgs operator()(const Cancelled&) const { return {"engine.cancelled", {}}; }
        ErrorKeyArgs operator()(const CommandError& e) const { return mapCommandError(e); }
        ErrorKeyArgs operator()(const MessageError& e) const { return {e.key, e.args}; }
        ErrorKeyArgs operator()(const JSONDecodeError& e) const { return {"engine.badJSON", {e.description}}; }
        ErrorKeyArgs operator()(const ProjectFormatError& e) const {
            // Without a default case, compilers can warn when a new Kind is not handled. The
            // version is passed on only for the two kinds that concern it.
            switch (e.kind) {
                case ProjectFormatError::Kind::notAProject: return {"project.notAProject", {}};
                case ProjectFormatError::Kind::newerVersion:
                    return {"project.newerVersion", {std::to_string(e.version)}};
                case ProjectFormatError::Kind::unsupportedVersion:
                    return {"project.unsupportedVersion", {std::to_string(e.version)}};
            }
            // Reached only if kind holds a value outside the enumerators; the function must still
            // return something.
            return {"project.notAProject", {}};
        }
        ErrorKeyArgs operator()(const UnknownError& e) const { return {"engine.unknown", {e.description}}; }
    };
    return std::visit(Visitor{}, failure);
}

}  // namespace glyptane
