/*
 * Applies a command to a private copy of the scene and hands that copy back only if the case
 * succeeds and every object's transform is still valid. The helpers below are shared by the
 * command cases, which look objects up, append new ones and check meshes through them.
 */
#include "core/document/CommandRunner.h"

#include "core/document/CommandCases.h"

namespace glyptane {

CommandError toCommandError(const Failure& failure) {
    if (const auto* error = std::get_if<CommandError>(&failure)) return *error;
    return CommandError::invalidParameter("Something went wrong. Please try again.");
}

Expected<CommandOutcome> runCommand(const Scene& scene, const SceneCommand& command, CommandControl* control) {
    CommandOutcome outcome{scene, {}};
    Expected<CommandResult> result = std::visit(
        [&](const auto& c) {
            // Picks the overload at compile time: a case that accepts a control gets it, and the
            // others are called with two arguments. A case gains progress reporting just by
            // declaring that parameter.
            if constexpr (requires { command::run(outcome.scene, c, control); })
                return command::run(outcome.scene, c, control);
            else
                return command::run(outcome.scene, c);
        },
        command);
    if (!result) {
        // Cancellation must be tested before the conversion, since toCommandError would turn it
        // into "Something went wrong".
        if (std::holds_alternative<Cancelled>(result.failure())) return Cancelled{};
        return toCommandError(result.failure());
    }
    // Arguments are checked to be finite, but products of large ones can still overflow (scaling twice
    // by 1e30); a placement that is no longer a number would be lost on saving, so the change is refused.
    for (const SceneObject& o : outcome.scene.objects)
        if (!o.transform.isValid()) return CommandError::invalidParameter(command::kTooLarge);
    outcome.result = std::move(result).value();
    return outcome;
}

namespace command {

Expected<size_t> requireObject(const Scene& scene, const ObjectID& id) {
    auto i = scene.indexOf(id);
    if (!i) return CommandError::objectNotFound(id.text());
    return *i;
}

ObjectID appendNewObject(Scene& scene, Mesh mesh, std::string_view baseName, const std::optional<Vec3>& position,
                         const std::optional<Material>& material, std::optional<PrimitiveKind> kind) {
    SceneObject object;
    object.id = ObjectID::random();
    object.name = uniqueName(scene, baseName);
    if (position) {
        object.transform.position = *position;
    } else {
        BoundingBox box = mesh.bounds();
        // A mesh whose lowest point is at z = -1 is placed at z = 1. Subtracting from 0.0f, not
        // negating, avoids a negative zero when the lowest point is already 0.
        object.transform.position = Vec3{0, 0, box.isEmpty() ? 0.0f : 0.0f - box.min.z};
    }
    object.mesh = std::move(mesh);
    object.material = sanitized(material.value_or(Material::clay()));
    object.primitiveKind = kind;
    scene.objects.push_back(std::move(object));
    // The object has been moved from, so the id is read from the stored one.
    return scene.objects.back().id;
}

bool allFinite(const Mesh& mesh) {
    for (Vec3 p : mesh.positions())
        if (!isFinite(p)) return false;
    return true;
}

CommandError notAvailable() {
    return CommandError::invalidParameter("That tool isn't available yet.");
}

}  // namespace command

}  // namespace glyptane
