#pragma once
// One function per scene command case, each changing the given scene (a copy owned by runCommand, so a
// refusal leaves nothing behind) and answering its result. The object-level cases live in
// ObjectCommands.cpp, TransformCommands.cpp and ModifierCommands.cpp; the element-level ones in
// ElementCommands.cpp; the boolean in BooleanCommand.cpp; the sketch solids in SketchCommands.cpp.
#include "core/document/CommandRunner.h"

namespace glyptane::command {

using Run = Expected<CommandResult>;

Run run(Scene& scene, const AddPrimitive& c);
Run run(Scene& scene, const AddMesh& c);
Run run(Scene& scene, const DeleteObjects& c);
Run run(Scene& scene, const DuplicateObjects& c);
Run run(Scene& scene, const RenameObject& c);
Run run(Scene& scene, const SetVisibility& c);
Run run(Scene& scene, const SetLocked& c);
Run run(Scene& scene, const SetParent& c);
Run run(Scene& scene, const Reorder& c);
Run run(Scene& scene, const JoinObjects& c);
Run run(Scene& scene, const SetTransform& c);
Run run(Scene& scene, const Translate& c);
Run run(Scene& scene, const Rotate& c);
Run run(Scene& scene, const Scale& c);
Run run(Scene& scene, const SetDimensions& c);
Run run(Scene& scene, const ApplyTransform& c);
Run run(Scene& scene, const SetMaterial& c);
Run run(Scene& scene, const SetSmoothShading& c);
Run run(Scene& scene, const AddModifier& c);
Run run(Scene& scene, const UpdateModifier& c);
Run run(Scene& scene, const SetModifierEnabled& c);
Run run(Scene& scene, const RemoveModifier& c);
Run run(Scene& scene, const MoveModifier& c);
Run run(Scene& scene, const ApplyModifiers& c);
// The boolean reports its progress to `control` and stops when it is cancelled.
Run run(Scene& scene, const Boolean& c, CommandControl* control = nullptr);
Run run(Scene& scene, const SetMesh& c);
Run run(Scene& scene, const MoveElements& c);
Run run(Scene& scene, const TransformElements& c);
Run run(Scene& scene, const Extrude& c);
Run run(Scene& scene, const Inset& c);
Run run(Scene& scene, const Bevel& c);
Run run(Scene& scene, const LoopCut& c);
Run run(Scene& scene, const Subdivide& c);
Run run(Scene& scene, const DeleteElements& c);
Run run(Scene& scene, const MergeVertices& c);
Run run(Scene& scene, const FlipNormals& c);
Run run(Scene& scene, const RecalculateNormals& c);
Run run(Scene& scene, const Triangulate& c);
Run run(Scene& scene, const AddSketchExtrusion& c);
Run run(Scene& scene, const AddSketchRevolution& c);

// --- helpers shared by the case files ---

// The object of that id, or objectNotFound.
Expected<size_t> requireObject(const Scene& scene, const ObjectID& id);
// A new object appended at the end of the scene with the placement rule of new objects: the given
// position, else resting on the ground (0, 0, -zmin); identity rotation, scale 1, no parent, visible,
// unlocked, no modifiers, a fresh id, the given material (or Clay) sanitised, the base name made unique.
ObjectID appendNewObject(Scene& scene, Mesh mesh, std::string_view baseName, const std::optional<Vec3>& position,
                         const std::optional<Material>& material, std::optional<PrimitiveKind> kind);
// The mesh with its modifier stack evaluated.
Mesh evaluatedMesh(const SceneObject& object);
// The refusal of a change whose result no longer holds finite numbers.
inline constexpr const char* kTooLarge = "That change is too large to carry out.";
// Whether every position of the mesh is finite.
bool allFinite(const Mesh& mesh);
// The failure of a case whose tool has not been built into this core yet.
CommandError notAvailable();

}  // namespace glyptane::command
