/*
 * Turns a CommandError into the sentence shown to the user by visiting its variant. The boolean
 * case carries a variant of its own, which a nested visitor unwraps in the same way. Neither
 * visitor has a catch-all overload, so a new error kind does not compile until it is given a text
 * here.
 */
#include "core/document/CommandErrorText.h"

namespace glyptane {

std::string commandErrorText(const CommandError& error) {
    struct Visitor {
        std::string operator()(const CommandError::ObjectNotFound&) const {
            return "That object isn't in the scene any more.";
        }
        std::string operator()(const CommandError::Boolean& b) const {
            struct Inner {
                // The shape's name opens the sentence, so a target called "Cube" reads "Cube has
                // holes."; the boolean command fills it in from the target or the tool.
                std::string operator()(const BooleanError::NotClosed& e) const {
                    return e.which + " has holes. Booleans need closed, watertight shapes.";
                }
                std::string operator()(const BooleanError::TooComplex& e) const {
                    return "That's too detailed for a boolean (" + std::to_string(e.triangles) +
                           " triangles). Try simpler shapes or fewer subdivisions.";
                }
                std::string operator()(const BooleanError::EmptyResult&) const {
                    return "Nothing was left after that boolean. Try overlapping the shapes more.";
                }
                std::string operator()(const BooleanError::CannotCombine&) const {
                    return "The shapes touch in a way that can't be combined. Move one of them slightly and try again.";
                }
            };
            return std::visit(Inner{}, b.error.kind);
        }
        // This message is already user-facing text and passes through unchanged.
        std::string operator()(const CommandError::InvalidParameter& e) const { return e.message; }
        std::string operator()(const CommandError::InvalidSelection&) const { return "Select something first."; }
        std::string operator()(const CommandError::Cycle&) const {
            return "An object can't be parented to itself or to one of its own children.";
        }
    };
    return std::visit(Visitor{}, error.kind);
}

}  // namespace glyptane
