#pragma once
// Running a scene command on a scene: the pure operation behind applying a command (Document::apply)
// and previewing one. It never touches a document: it takes a scene and answers the new scene with the
// command's result, or the CommandError that refused it.
#include <optional>
#include <vector>

#include "core/document/CommandControl.h"
#include "core/document/Scene.h"
#include "core/document/SceneCommand.h"
#include "core/interface/Expected.h"

namespace glyptane {

struct CommandResult {
    std::vector<ObjectID> createdObjects;       // in creation order; empty for commands that create nothing
    std::optional<MeshSelection> newSelection;  // the element selection an edit tool leaves behind
};

struct CommandOutcome {
    Scene scene;
    CommandResult result;
};

// The failure is a CommandError (other failures of the work are converted: see toCommandError), or
// Cancelled when the command's work stopped because `control` was cancelled. Long commands report their
// progress to `control`; without one they run to the end.
Expected<CommandOutcome> runCommand(const Scene& scene, const SceneCommand& command, CommandControl* control = nullptr);

// A failure as the CommandError a command reports: a CommandError unchanged; anything else becomes
// invalidParameter "Something went wrong. Please try again.".
CommandError toCommandError(const Failure& failure);

// The largest mesh, in vertices, that addPrimitive builds: segments and rings come from outside
// unbounded, and a primitive beyond this would exhaust the core's memory.
inline constexpr int64_t kMaxPrimitiveVertices = 4'000'000;

}  // namespace glyptane
