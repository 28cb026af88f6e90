// The scene commands that edit an object's modifier stack, and applying the stack to the base mesh.
#include <algorithm>

#include "core/document/CommandCases.h"
#include "geometry/MeshBudget.h"
#include "geometry/ModifierEvaluator.h"

namespace glyptane::command {

namespace {

constexpr const char* kEntryGone = "That modifier isn't on this object any more.";

// The object and the index of the entry in its stack, or the command's refusal.
Expected<std::pair<size_t, size_t>> requireEntry(const Scene& scene, const ObjectID& id, const Uuid& entryID) {
    auto i = requireObject(scene, id);
    if (!i) return std::move(i).failure();
    const ModifierStack& stack = scene.objects[*i].modifiers;
    for (size_t k = 0; k < stack.size(); ++k)
        if (stack[k].id == entryID) return std::pair{*i, k};
    return CommandError::invalidParameter(kEntryGone);
}

}  // namespace

// Returns the mesh as it looks with its modifiers; an empty stack gives a plain copy of the base
// mesh without running the evaluator. JoinObjects uses it to bake the meshes it takes in.
Mesh evaluatedMesh(const SceneObject& object) {
    if (object.modifiers.empty()) return object.mesh;
    return evaluateModifiers(object.mesh, object.modifiers);
}

// The new entry goes to the end of the stack, switched on and with a fresh id. Settings are
// sanitised here because decoding leaves them as they came.
Run run(Scene& scene, const AddModifier& c) {
    auto i = requireObject(scene, c.id);
    if (!i) return std::move(i).failure();
    scene.objects[*i].modifiers.push_back(ModifierEntry{randomUuid(), sanitize(c.modifier), true});
    return CommandResult{};
}

// Replaces the whole modifier, so even its kind may change, while the entry keeps its id, place
// and enabled flag.
Run run(Scene& scene, const UpdateModifier& c) {
    auto at = requireEntry(scene, c.id, c.entryID);
    if (!at) return std::move(at).failure();
    scene.objects[at->first].modifiers[at->second].modifier = sanitize(c.modifier);
    return CommandResult{};
}

Run run(Scene& scene, const SetModifierEnabled& c) {
    auto at = requireEntry(scene, c.id, c.entryID);
    if (!at) return std::move(at).failure();
    scene.objects[at->first].modifiers[at->second].isEnabled = c.enabled;
    return CommandResult{};
}

Run run(Scene& scene, const RemoveModifier& c) {
    auto at = requireEntry(scene, c.id, c.entryID);
    if (!at) return std::move(at).failure();
    ModifierStack& stack = scene.objects[at->first].modifiers;
    stack.erase(stack.begin() + std::ptrdiff_t(at->second));
    return CommandResult{};
}

Run run(Scene& scene, const MoveModifier& c) {
    auto at = requireEntry(scene, c.id, c.entryID);
    if (!at) return std::move(at).failure();
    ModifierStack& stack = scene.objects[at->first].modifiers;
    // requireEntry found an entry, so the stack is not empty and the upper bound is at least 0.
    // The target counts places after the entry is taken out: moving A to 2 in A, B, C, D gives B,
    // C, A, D, and 9 is clamped to 3, the end.
    const auto to = size_t(std::clamp<int64_t>(c.toIndex, 0, int64_t(stack.size()) - 1));
    ModifierEntry entry = std::move(stack[at->second]);
    stack.erase(stack.begin() + std::ptrdiff_t(at->second));
    stack.insert(stack.begin() + std::ptrdiff_t(to), std::move(entry));
    return CommandResult{};
}

Run run(Scene& scene, const ApplyModifiers& c) {
    auto i = requireObject(scene, c.id);
    if (!i) return std::move(i).failure();
    SceneObject& object = scene.objects[*i];
    if (object.modifiers.empty()) return CommandError::invalidParameter("There are no modifiers to apply.");
    // the evaluator would leave out an entry beyond the budget; baking that would lose it silently
    if (!evaluatedSize(object.mesh, object.modifiers).fits()) return CommandError::invalidParameter(kTooLarge);
    Mesh evaluated = evaluateModifiers(object.mesh, object.modifiers);
    // Finite settings can still push coordinates past float range. Both checks come before the
    // first assignment, so a refused command leaves mesh and stack as they were.
    if (!allFinite(evaluated)) return CommandError::invalidParameter(kTooLarge);
    object.mesh = std::move(evaluated);
    // The stack must go once its result is the base mesh, or the modifiers would act a second
    // time.
    object.modifiers.clear();
    return CommandResult{};
}

}  // namespace glyptane::command
