// The sketch solid scene commands: an extruded outline and a revolved profile, each added as one new
// object placed on its sketch plane (core/sketch builds and checks the solids).
#include "core/document/CommandCases.h"
#include "core/sketch/SketchSolids.h"

namespace glyptane::command {

namespace {

Run addSolid(Scene& scene, Refusable<SketchSolid> solid, const std::optional<std::string>& name,
             std::string_view defaultName, const std::optional<Material>& material) {
    if (!solid) return CommandError::invalidParameter(solid.refusal().message);
    std::string base = name ? trimName(*name) : std::string();
    if (base.empty()) base = defaultName;
    const Transform transform = solid->transform;
    ObjectID id = appendNewObject(scene, std::move(solid).value().mesh, base, transform.position, material, std::nullopt);
    scene.objects.back().transform = transform;
    return CommandResult{{id}, std::nullopt};
}

}  // namespace

Run run(Scene& scene, const AddSketchExtrusion& c) {
    return addSolid(scene, extrudeSketch(c.sketch), c.name, "Shape", c.material);
}

Run run(Scene& scene, const AddSketchRevolution& c) {
    return addSolid(scene, revolveSketch(c.sketch), c.name, "Spun Shape", c.material);
}

}  // namespace glyptane::command
