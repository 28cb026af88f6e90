#pragma once
// SceneObject: one object of the scene. A plain value: copying it copies its small fields and shares the
// mesh's buffers, so a scene snapshot costs little more than its object records.
#include <optional>
#include <string>

#include "core/document/Material.h"
#include "core/document/ObjectID.h"
#include "core/document/Transform.h"
#include "geometry/Mesh.h"
#include "geometry/Modifier.h"
#include "geometry/Primitives.h"

namespace glyptane {

struct SceneObject {
    ObjectID id;                 // never changes
    std::string name;            // non-empty, unique in the scene
    Mesh mesh;                   // base geometry in object space
    Transform transform;         // relative to the parent
    Material material;
    ModifierStack modifiers;     // evaluated in order over the base mesh
    std::optional<ObjectID> parent;
    bool isVisible = true;
    bool isLocked = false;
    std::optional<PrimitiveKind> primitiveKind;  // what it was made from; cleared by joining

    friend bool operator==(const SceneObject&, const SceneObject&) = default;
};

}  // namespace glyptane
