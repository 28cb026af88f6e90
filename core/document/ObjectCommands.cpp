// The object-level scene commands that add, remove, name, flag, parent and order objects, and replace
// their material or mesh.
#include <algorithm>
#include <unordered_map>

#include "core/document/CommandCases.h"

namespace glyptane::command {

namespace {

constexpr const char* kBadPosition = "That position isn't a valid number.";
constexpr const char* kBadShape = "That shape is empty or damaged, so it couldn't be added.";

// The vertex count of the primitive a spec builds, saturated at a value above the limit.
int64_t primitiveVertexCount(const PrimitiveSpec& spec) {
    // One more than the limit stands for too many. Segments and rings are compared with it before
    // they are multiplied, so two huge requests are refused without forming their product.
    constexpr int64_t over = kMaxPrimitiveVertices + 1;
    if (spec.kind == PrimitiveKind::cube || spec.kind == PrimitiveKind::plane || spec.kind == PrimitiveKind::blob)
        return 8;  // segments and rings are ignored
    // Counts too small to close a shape are raised to the least that works, so 0 or a negative
    // number counts as 3 segments.
    const int64_t segments = std::max<int64_t>(spec.segments, 3);
    if (segments > over) return over;
    switch (spec.kind) {
        case PrimitiveKind::sphere: {
            const int64_t rings = std::max<int64_t>(spec.rings, 2);
            if (rings > over) return over;
            // Two poles and rings - 1 circles between them: 8 segments and 4 rings give 2 + 3 * 8
            // = 26 vertices.
            return 2 + (rings - 1) * segments;
        }
        case PrimitiveKind::cylinder: return 2 * segments;
        case PrimitiveKind::cone: return segments + 1;
        case PrimitiveKind::torus: {
            const int64_t rings = std::max<int64_t>(spec.rings, 3);
            if (rings > over) return over;
            // A torus closes both ways and has no poles, so 8 segments with 2 rings, raised to 3,
            // give 24 vertices.
            return segments * rings;
        }
        default: return 8;
    }
    return 8;
}

// Each resolved object, in scene order, handed to change.
template <class F>
Run forEachResolved(Scene& scene, const IDs& ids, F&& change) {
    SceneLookup lookup(scene);
    auto set = lookup.resolve(ids);
    // An id list that does not resolve ends the command before an object is touched. The callback
    // may change an object but must not add or remove any, since the loop runs on indices.
    if (!set) return std::move(set).failure();
    for (size_t i : lookup.members(*set)) change(scene.objects[i]);
    return CommandResult{};
}

// The nearest ancestor of object i that is not in removed (none when no ancestor survives).
std::optional<ObjectID> nearestSurvivingAncestor(const Scene& scene, const SceneLookup& lookup, size_t i,
                                                 const ObjectIDSet& removed) {
    size_t current = i;
    // The step count bounds the climb by the number of objects, so it ends even if parents formed
    // a loop.
    for (size_t steps = 0; steps < scene.objects.size(); ++steps) {
        auto parent = lookup.parentIndex(current);
        if (!parent) return std::nullopt;
        if (!removed.count(scene.objects[*parent].id)) return scene.objects[*parent].id;
        current = *parent;
    }
    return std::nullopt;
}

// Removes the objects of the set, keeping the order of the others.
void removeObjects(Scene& scene, const ObjectIDSet& removed) {
    std::erase_if(scene.objects, [&](const SceneObject& o) { return removed.count(o.id) > 0; });
}

// Every surviving object whose parent is removed gets the parent newParent(i) chooses, keeping its world
// placement. World matrices are taken from the scene as it is before any change.
template <class F>
void reparentOrphans(Scene& scene, const ObjectIDSet& removed, F&& newParent) {
    SceneLookup lookup(scene);
    struct Change {
        size_t index;
        std::optional<ObjectID> parent;
        Transform transform;
    };
    // Changes are collected first and applied afterwards. newParent and the world matrices read
    // the scene, and writing during the loop would let an early change alter the placement worked
    // out for a later object.
    std::vector<Change> changes;
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject& o = scene.objects[i];
        // Deeper descendants need no change: their own parent survives and keeps its world
        // placement, so they follow it.
        if (removed.count(o.id) || !o.parent || !removed.count(*o.parent)) continue;
        std::optional<ObjectID> parent = newParent(i);
        // Solves parentWorld * local = world for local. With plain moves, an object at world x 7
        // whose new parent stands at x 3 gets the local x 4.
        Mat4 local = lookup.worldMatrix(parent).inverse() * lookup.worldMatrix(i);
        changes.push_back({i, parent, transformFromMatrix(local)});
    }
    for (const Change& c : changes) {
        scene.objects[c.index].parent = c.parent;
        scene.objects[c.index].transform = c.transform;
    }
}

}  // namespace

// The checks run before the mesh is built; the vertex count is worked out by formula, so an
// oversized request costs no memory. A missing name, or one that is blank once trimmed, falls back
// to the display name of the shape.
Run run(Scene& scene, const AddPrimitive& c) {
    if (auto problem = validatePrimitiveSize(c.spec.kind, c.spec.size)) return CommandError::invalidParameter(*problem);
    if (primitiveVertexCount(c.spec) > kMaxPrimitiveVertices)
        return CommandError::invalidParameter("That shape has too many segments. Use fewer segments or rings.");
    if (c.position && !isFinite(*c.position)) return CommandError::invalidParameter(kBadPosition);
    std::string base = c.name ? trimName(*c.name) : std::string();
    if (base.empty()) base = primitiveDisplayName(c.spec.kind);
    ObjectID id = appendNewObject(scene, buildPrimitive(c.spec), base, c.position, c.material, c.spec.kind);
    return CommandResult{{id}, std::nullopt};
}

Run run(Scene& scene, const AddMesh& c) {
    if (c.position && !isFinite(*c.position)) return CommandError::invalidParameter(kBadPosition);
    // knownSound lets a caller that vouches for the mesh skip the full validation. A mesh without
    // faces is refused either way.
    if (c.mesh.faceCount() == 0 || (!c.knownSound && !c.mesh.validate().empty()))
        return CommandError::invalidParameter(kBadShape);
    ObjectID id = appendNewObject(scene, c.mesh, c.name, c.position, c.material, std::nullopt);
    return CommandResult{{id}, std::nullopt};
}

Run run(Scene& scene, const DeleteObjects& c) {
    SceneLookup lookup(scene);
    auto removed = lookup.resolve(c.ids);
    if (!removed) return std::move(removed).failure();
    // Runs while the removed objects are still in the scene, because the world matrix of an orphan
    // depends on its old parent. Removal comes last, as it shifts the indices lookup works with.
    reparentOrphans(scene, *removed, [&](size_t i) { return nearestSurvivingAncestor(scene, lookup, i, *removed); });
    removeObjects(scene, *removed);
    return CommandResult{};
}

// Copies the resolved objects with mesh, material and modifiers. A copy whose parent is also
// copied hangs from that parent's copy; otherwise it keeps the original parent and is moved by the
// offset. The ids of the copies are returned in the order they are added.
Run run(Scene& scene, const DuplicateObjects& c) {
    if (!isFinite(c.offset)) return CommandError::invalidParameter("That offset isn't a valid number.");
    SceneLookup lookup(scene);
    auto set = lookup.resolve(c.ids);
    if (!set) return std::move(set).failure();
    const std::vector<size_t> sources = lookup.members(*set);
    // every copy's id first, so a child can find its parent's copy whatever their order in the scene
    std::unordered_map<ObjectID, ObjectID, ObjectIDHash> copyOf;
    for (size_t i : sources) copyOf.emplace(scene.objects[i].id, ObjectID::random());

    // Holds the names in the scene and gains each new one as it is given out, so two copies made
    // by one command cannot end up sharing a name.
    std::unordered_set<std::string> names;
    for (const SceneObject& o : scene.objects) names.insert(o.name);
    std::vector<SceneObject> copies;
    CommandResult result;
    for (size_t i : sources) {
        const SceneObject& source = scene.objects[i];
        SceneObject copy = source;
        copy.id = copyOf.at(source.id);
        copy.name = uniqueName(source.name, names);
        names.insert(copy.name);
        // Modifier commands find entries by id, so a copied stack gets its own ids.
        for (ModifierEntry& entry : copy.modifiers) entry.id = randomUuid();
        if (source.parent && copyOf.count(*source.parent)) {
            // The offset is not applied here: it already arrives through the copied parent, and
            // adding it again would move the child twice.
            copy.parent = copyOf.at(*source.parent);
        } else {
            // The offset is given in world space and position in the parent's space, so it is
            // converted as a direction, without the parent's translation. Under a parent scaled by
            // 2, a world step of 1 needs a local step of 0.5.
            Vec3d local = lookup.worldMatrix(source.parent).inverse().transformDirection(Vec3d(c.offset));
            copy.transform.position = (Vec3d(copy.transform.position) + local).toFloat();
        }
        result.createdObjects.push_back(copy.id);
        copies.push_back(std::move(copy));
    }
    // Appended only after the loop, since growing scene.objects may move its elements and leave
    // the source reference dangling.
    for (SceneObject& copy : copies) scene.objects.push_back(std::move(copy));
    return result;
}

Run run(Scene& scene, const RenameObject& c) {
    auto i = requireObject(scene, c.id);
    if (!i) return std::move(i).failure();
    std::string name = trimName(c.name);
    if (name.empty()) return CommandError::invalidParameter("Names can't be empty.");
    SceneObject& object = scene.objects[*i];
    // Asking for the name the object already has changes nothing, so it does not go through
    // uniqueName.
    if (name != object.name) object.name = uniqueName(scene, name, *i);
    return CommandResult{};
}

Run run(Scene& scene, const SetVisibility& c) {
    return forEachResolved(scene, c.ids, [&](SceneObject& o) { o.isVisible = c.visible; });
}

Run run(Scene& scene, const SetLocked& c) {
    return forEachResolved(scene, c.ids, [&](SceneObject& o) { o.isLocked = c.locked; });
}

Run run(Scene& scene, const SetMaterial& c) {
    // Cleaned once, and the same result is given to each object.
    Material material = sanitized(c.material);
    return forEachResolved(scene, c.ids, [&](SceneObject& o) { o.material = material; });
}

Run run(Scene& scene, const SetSmoothShading& c) {
    return forEachResolved(scene, c.ids, [&](SceneObject& o) { o.mesh = o.mesh.withSmoothShading(c.smooth); });
}

// Moves an object under another, or to the top level when no parent is given, without a visible
// jump because its world placement is kept.
Run run(Scene& scene, const SetParent& c) {
    SceneLookup lookup(scene);
    auto i = lookup.indexOf(c.id);
    if (!i) return CommandError::objectNotFound(c.id.text());
    if (c.parent) {
        auto parent = lookup.indexOf(*c.parent);
        if (!parent) return CommandError::objectNotFound(c.parent->text());
        // If A is the parent of B, putting A under B would close a loop. An object cannot be its
        // own parent either.
        if (*parent == *i || lookup.isAncestor(*i, *parent)) return CommandError::cycle();
    }
    reparentKeepingWorld(scene, *i, c.parent);
    return CommandResult{};
}

Run run(Scene& scene, const Reorder& c) {
    auto i = requireObject(scene, c.id);
    if (!i) return std::move(i).failure();
    const int64_t last = int64_t(scene.objects.size()) - 1;
    // The object was found, so last is at least 0. The target is a place in the list after
    // removal: moving the first of four to 2 leaves it third. Parents are stored as ids, so
    // changing the order does not break them.
    const auto to = size_t(std::clamp<int64_t>(c.toIndex, 0, last));
    SceneObject object = std::move(scene.objects[*i]);
    scene.objects.erase(scene.objects.begin() + std::ptrdiff_t(*i));
    scene.objects.insert(scene.objects.begin() + std::ptrdiff_t(to), std::move(object));
    return CommandResult{};
}

// Merges the meshes of the other objects into the first one given. The others are baked with their
// modifiers, while the target gives its base mesh and keeps its own stack, which then acts on the
// joined mesh.
Run run(Scene& scene, const JoinObjects& c) {
    SceneLookup lookup(scene);
    std::vector<size_t> parts;  // existing objects in the given order, without repeats; the first is the target
    for (const ObjectID& id : c.ids) {
        auto i = lookup.indexOf(id);
        // Ids that name no object are skipped here and do not fail the command; it is refused only
        // when fewer than two objects remain.
        if (i && std::find(parts.begin(), parts.end(), *i) == parts.end()) parts.push_back(*i);
    }
    if (parts.size() < 2) return CommandError::invalidParameter("Select two or more objects to join.");
    const size_t target = parts[0];
    const Mat4 toTarget = lookup.worldMatrix(target).inverse();

    std::vector<Vec3> positions = scene.objects[target].mesh.positions();
    FaceList faces = scene.objects[target].mesh.faces();
    ObjectIDSet removed;
    for (size_t k = 1; k < parts.size(); ++k) {
        const SceneObject& other = scene.objects[parts[k]];
        removed.insert(other.id);
        // Goes from the other object's space to world space and on into the target's, so the parts
        // keep their place although the target's transform stays as it is.
        Mesh placed = evaluatedMesh(other).transformed(toTarget * lookup.worldMatrix(parts[k]));
        // Still before the first change to the scene, so refusing here leaves the objects as they
        // were.
        if (!allFinite(placed)) return CommandError::invalidParameter(kTooLarge);
        // Face indices of the part must skip the vertices gathered so far, so this is taken before
        // they are appended: after 8 vertices, a face 0, 1, 2 becomes 8, 9, 10.
        const auto base = VertexIndex(positions.size());
        positions.insert(positions.end(), placed.positions().begin(), placed.positions().end());
        std::vector<VertexIndex> corners;
        for (Face face : placed.faces()) {
            corners.assign(face.begin(), face.end());
            for (VertexIndex& v : corners) v += base;
            faces.push_back(Face(corners));
        }
    }
    SceneObject& joined = scene.objects[target];
    // Smooth shading follows the target; the setting of the other parts is dropped.
    joined.mesh = Mesh(std::move(positions), std::move(faces), joined.mesh.smoothShading());
    // The mesh is no longer the plain shape it was created as.
    joined.primitiveKind.reset();

    // Children of the removed objects move to the target. The target itself, and any of its ancestors,
    // would close a loop that way; they move to their nearest surviving ancestor instead.
    const ObjectID targetID = joined.id;
    reparentOrphans(scene, removed, [&](size_t i) -> std::optional<ObjectID> {
        if (i == target || lookup.isAncestor(i, target)) return nearestSurvivingAncestor(scene, lookup, i, removed);
        return targetID;
    });
    removeObjects(scene, removed);
    return CommandResult{};
}

Run run(Scene& scene, const SetMesh& c) {
    // Validation comes first, so a broken mesh is reported even if the object is gone too. Name,
    // transform and modifiers are left alone.
    if (!c.mesh.validate().empty()) return CommandError::invalidParameter("That mesh has broken faces and can't be used.");
    auto i = requireObject(scene, c.id);
    if (!i) return std::move(i).failure();
    scene.objects[*i].mesh = c.mesh;
    return CommandResult{};
}

}  // namespace glyptane::command
