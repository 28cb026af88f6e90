// The boolean scene command: the target's evaluated mesh (first shape) with the tool's evaluated mesh
// brought into the target's object space (second shape) through the mesh boolean; the result replaces
// the target's mesh and empties its modifier list, and the tool is deleted or hidden. The kernel reports
// its progress to the command's control and stops when it is cancelled.
#include "core/document/CommandCases.h"
#include "geometry/boolean/MeshBoolean.h"

// g++ 12 reports the string inside a moved BooleanError variant as maybe uninitialized when another
// case is active (a known false positive of its variant analysis at -O2 and above).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace glyptane::command {

namespace {

glyptane::BooleanOp kernelOp(BooleanOp op) {
    switch (op) {
        case BooleanOp::union_: return glyptane::BooleanOp::unite;
        case BooleanOp::difference: return glyptane::BooleanOp::difference;
        case BooleanOp::intersect: return glyptane::BooleanOp::intersect;
    }
    return glyptane::BooleanOp::unite;
}

// The kernel's refusal as the command's, a shape with holes named by its object.
CommandError commandError(const MeshBooleanError& e, const std::string& targetName, const std::string& toolName) {
    BooleanError error;
    switch (e.kind) {
        case MeshBooleanError::Kind::notClosed:
            error.kind = BooleanError::NotClosed{e.shape == BooleanShape::first ? targetName : toolName};
            break;
        case MeshBooleanError::Kind::tooComplex: error.kind = BooleanError::TooComplex{e.triangles}; break;
        case MeshBooleanError::Kind::emptyResult: error.kind = BooleanError::EmptyResult{}; break;
        case MeshBooleanError::Kind::cannotCombine: error.kind = BooleanError::CannotCombine{}; break;
    }
    return CommandError::boolean(std::move(error));
}

}  // namespace

Run run(Scene& scene, const Boolean& c, CommandControl* control) {
    if (c.target == c.tool) return CommandError::invalidParameter("Pick two different objects for a boolean.");
    auto target = requireObject(scene, c.target);
    if (!target) return std::move(target).failure();
    auto tool = requireObject(scene, c.tool);
    if (!tool) return std::move(tool).failure();

    SceneLookup lookup(scene);
    const Mat4 toTarget = lookup.worldMatrix(*target).inverse() * lookup.worldMatrix(*tool);
    const Mesh first = evaluatedMesh(scene.objects[*target]);
    const Mesh second = evaluatedMesh(scene.objects[*tool]).transformed(toTarget);
    if (!allFinite(second)) return CommandError::invalidParameter(kTooLarge);

    BooleanProgress progress;
    if (control)
        progress = [control](double fraction) {
            control->setProgress(fraction);
            return !control->isCancelled();
        };
    BooleanOutcome outcome = MeshBoolean::compute(kernelOp(c.op), first, second, progress);
    if (const auto* error = std::get_if<MeshBooleanError>(&outcome))
        return commandError(*error, scene.objects[*target].name, scene.objects[*tool].name);
    if (std::holds_alternative<BooleanCancelled>(outcome)) return Cancelled{};

    SceneObject& result = scene.objects[*target];
    result.mesh = std::move(std::get<Mesh>(outcome));
    result.modifiers.clear();
    if (c.deleteTool) return run(scene, DeleteObjects{{c.tool}});
    scene.objects[*tool].isVisible = false;
    return CommandResult{};
}

}  // namespace glyptane::command
