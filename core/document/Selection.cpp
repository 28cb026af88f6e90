/*
 * Prunes a selection to what a scene still holds, and tests whether that pruning would change it.
 * Both paths resolve the ids against the scene, then hand the element part to MeshSelection's
 * filter with the active object's mesh.
 */
#include "core/document/Selection.h"

#include "core/document/Scene.h"

namespace glyptane {

Selection sanitized(Selection selection, const Scene& scene, const KnownEdges& knownEdges) {
    SceneLookup lookup(scene);
    for (auto it = selection.objects.begin(); it != selection.objects.end();) {
        if (lookup.indexOf(*it)) {
            ++it;
        } else {
            it = selection.objects.erase(it);
        }
    }
    // An active id missing from the objects is added back, but one missing from the scene takes
    // the elements with it.
    std::optional<size_t> active = selection.active ? lookup.indexOf(*selection.active) : std::nullopt;
    if (active) {
        selection.objects.insert(*selection.active);
        selection.elements = selection.elements.filtered(scene.objects[*active].mesh, knownEdges);
    } else {
        selection.active.reset();
        selection.elements = {};
    }
    return selection;
}

bool satisfiesInvariant(const Selection& selection, const Scene& scene) {
    for (const ObjectID& id : selection.objects)
        if (!scene.find(id)) return false;
    if (!selection.active) return selection.elements.empty();
    const SceneObject* active = scene.find(*selection.active);
    if (!active || !selection.objects.count(*selection.active)) return false;
    // No known edges are passed here, so none skips the look-up.
    return selection.elements.filtered(active->mesh) == selection.elements;
}

std::string_view EditMode::text() const { return element ? elementModeName(*element) : "object"; }

}  // namespace glyptane
