#pragma once
// PlanCompiler: turns build steps into scene commands, with the placement arithmetic of the relations.
//
// Steps compile one at a time against a PlanTarget, which runs each command as it is produced: on a
// working copy of the scene (compiling a whole plan to check it) or on the live document (building step
// by step inside one undo group). Later steps therefore see what earlier ones really produced: the
// resolver knows the objects the build created, by name, and boxes are measured on the result.
//
// Relation points, for an object of size s against a reference's world box R with centre c (gap 2 mm):
//   onTopOf    (c.x, c.y, R.max.z + s.z/2)        leftOf   (R.min.x - s.x/2 - 2, c.y, R.min.z + s.z/2)
//   rightOf    (R.max.x + s.x/2 + 2, c.y, ...)     inFrontOf (c.x, R.min.y - s.y/2 - 2, R.min.z + s.z/2)
//   behind     (c.x, R.max.y + s.y/2 + 2, ...)     centeredOn (c.x, c.y, R.min.z + s.z/2)   inside c
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/assistant/BuildPlan.h"
#include "core/document/CommandRunner.h"
#include "core/document/Document.h"
#include "core/document/Scene.h"
#include "core/document/SceneCommand.h"
#include "core/interface/Expected.h"
#include "geometry/MeshTypes.h"

namespace glyptane {

// Where compiled commands go: a scene to measure and a way to run a command on it.
class PlanTarget {
public:
    virtual ~PlanTarget() = default;
    virtual const Scene& scene() const = 0;
    // Runs the command; the ids it created, or its CommandError.
    virtual Expected<std::vector<ObjectID>> run(const SceneCommand& command, const std::string& label) = 0;
};

// A working copy of a scene; commands run on it with the pure command runner.
class ScenePlanTarget : public PlanTarget {
public:
    explicit ScenePlanTarget(Scene scene) : scene_(std::move(scene)) {}
    const Scene& scene() const override { return scene_; }
    Expected<std::vector<ObjectID>> run(const SceneCommand& command, const std::string& label) override;

private:
    Scene scene_;
};

// The live document; every command goes through its apply path (and so into an open undo group).
class DocumentPlanTarget : public PlanTarget {
public:
    explicit DocumentPlanTarget(Document& document) : document_(document) {}
    const Scene& scene() const override { return document_.scene(); }
    Expected<std::vector<ObjectID>> run(const SceneCommand& command, const std::string& label) override;

private:
    Document& document_;
};

// Names of a build's objects: target, relativeTo and tool texts to object ids.
class PlanStepResolver {
public:
    // The object the name means in the scene, or "plan.unknownTarget" with the name.
    Expected<ObjectID> resolve(std::string_view name, const Scene& scene) const;
    // The most recently created object of this build that still exists, else the scene's last object.
    std::optional<ObjectID> last(const Scene& scene) const;
    // Remembers a created (or renamed) object under the lower-cased name.
    void remember(std::string_view name, const ObjectID& id, bool created = true);

    const std::vector<ObjectID>& createdOrder() const { return createdOrder_; }

private:
    std::unordered_map<std::string, ObjectID> createdByName_;
    std::vector<ObjectID> createdOrder_;
};

// The size an addPrimitive step builds (x, y, z extent in mm), by the shape's rule.
Vec3 primitiveSizeForStep(const BuildStep& step, ShapeKind shape);
// The relation point for an object of size s against the reference box.
Vec3 relationPoint(SpatialRelation relation, const BoundingBox& reference, Vec3 s);
// The world box of the object's evaluated mesh (empty for an id that names no object).
BoundingBox worldBox(const Scene& scene, const ObjectID& id);

// Compiles step number index (0-based) and runs its commands on the target. Compile errors:
// "plan.unknownTarget" [name], "plan.missingShape" [step number], "plan.missingTool"; a command's own
// CommandError when it is refused. The ids created are appended to created.
Status compileStep(const BuildStep& step, size_t index, PlanTarget& target, PlanStepResolver& resolver,
                   std::vector<ObjectID>& created);

// Compiles a whole plan against a copy of the scene ("plan.nothingRecognised" for a plan without steps).
// On success the commands have run on the copy, which the result holds.
Expected<Scene> compilePlan(const BuildPlan& plan, const Scene& scene);

}  // namespace glyptane
