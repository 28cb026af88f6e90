#include "core/document/CommandRunner.h"

#include <algorithm>
#include <limits>

#include "core/document/CommandCases.h"
#include "geometry/MeshBudget.h"

namespace glyptane {

CommandError toCommandError(const Failure& failure) {
    if (const auto* error = std::get_if<CommandError>(&failure)) return *error;
    return CommandError::invalidParameter("Something went wrong. Please try again.");
}

int64_t evaluatedSceneTriangles(const Scene& scene) {
    // each size saturates at a quarter of the range, so the sum is kept below half of it
    constexpr int64_t kCeiling = std::numeric_limits<int64_t>::max() / 2;
    auto sum = [&](MeshSize (*size)(const Mesh&, std::span<const ModifierEntry>)) {
        int64_t total = 0;
        for (const SceneObject& o : scene.objects)
            total = std::min(total + size(o.mesh, o.modifiers).triangles(), kCeiling);
        return total;
    };
    const int64_t rough = sum(evaluatedSize);
    // counting boundaries (a pass over every mesh with modifiers) only where it can decide
    if (rough <= kMaxSceneTriangles || sum(closedEvaluatedSize) > kMaxSceneTriangles) return rough;
    return sum(countedEvaluatedSize);
}

namespace {

bool sameGeometry(const SceneObject& a, const SceneObject& b) {
    return a.mesh.positionBufferIdentity() == b.mesh.positionBufferIdentity() &&
           a.mesh.faceBufferIdentity() == b.mesh.faceBufferIdentity() && a.modifiers == b.modifiers;
}

// A command may not make an object's evaluated mesh, or all of them together, pass the mesh budget
// (MeshBudget.h): memory would run out when they are evaluated and drawn. What is already beyond it (a
// scene from elsewhere) may stay so or shrink. Only new objects and changed geometry are counted, so a
// command that changes none (moving, naming, colouring) costs a comparison per object.
std::optional<CommandError> budgetRefusal(const Scene& before, const Scene& after) {
    bool changed = false;
    for (size_t i = 0; i < after.objects.size(); ++i) {
        const SceneObject& o = after.objects[i];
        const SceneObject* old =
            i < before.objects.size() && before.objects[i].id == o.id ? &before.objects[i] : before.find(o.id);
        if (old && sameGeometry(*old, o)) continue;
        changed = true;
        if (!evaluatedSize(o.mesh, o.modifiers).fits())
            return CommandError::invalidParameter("That would make " + o.name +
                                                  " too detailed to hold in memory (more than 8,000,000 triangles). "
                                                  "Use fewer levels, copies or segments.");
    }
    if (!changed) return std::nullopt;
    const int64_t total = evaluatedSceneTriangles(after);
    if (total > kMaxSceneTriangles && total > evaluatedSceneTriangles(before))
        return CommandError::invalidParameter(
            "That would make the scene too detailed to hold in memory (more than 12,000,000 triangles in all). "
            "Remove or simplify something first.");
    return std::nullopt;
}

}  // namespace

Expected<CommandOutcome> runCommand(const Scene& scene, const SceneCommand& command, CommandControl* control) {
    CommandOutcome outcome{scene, {}};
    Expected<CommandResult> result = std::visit(
        [&](const auto& c) {
            if constexpr (requires { command::run(outcome.scene, c, control); })
                return command::run(outcome.scene, c, control);
            else
                return command::run(outcome.scene, c);
        },
        command);
    if (!result) {
        if (std::holds_alternative<Cancelled>(result.failure())) return Cancelled{};
        return toCommandError(result.failure());
    }
    // Arguments are checked to be finite, but products of large ones can still overflow (scaling twice
    // by 1e30); a placement that is no longer a number would be lost on saving, so the change is refused.
    for (const SceneObject& o : outcome.scene.objects)
        if (!o.transform.isValid()) return CommandError::invalidParameter(command::kTooLarge);
    if (auto refusal = budgetRefusal(scene, outcome.scene)) return *refusal;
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
        object.transform.position = Vec3{0, 0, box.isEmpty() ? 0.0f : 0.0f - box.min.z};
    }
    object.mesh = std::move(mesh);
    object.material = sanitized(material.value_or(Material::clay()));
    object.primitiveKind = kind;
    scene.objects.push_back(std::move(object));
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
