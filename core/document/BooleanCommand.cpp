// The boolean scene command. Its argument check is here; the mesh boolean itself is not part of this
// core yet, so a boolean of two existing, different objects is refused with a clear message.
#include "core/document/CommandCases.h"

namespace glyptane::command {

Run run(Scene& scene, const Boolean& c) {
    if (c.target == c.tool) return CommandError::invalidParameter("Pick two different objects for a boolean.");
    for (const ObjectID& id : {c.target, c.tool}) {
        auto i = requireObject(scene, id);
        if (!i) return std::move(i).failure();
    }
    return notAvailable();
}

}  // namespace glyptane::command
