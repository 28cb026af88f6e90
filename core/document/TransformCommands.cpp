// The object-level scene commands that place objects: setTransform, translate, rotate, scale,
// setDimensions and applyTransform.
#include <cmath>

#include "core/document/CommandCases.h"

namespace glyptane::command {

namespace {

// The rotation of an object's parent in world space (identity at the top level).
Quaternion parentWorldRotation(const SceneLookup& lookup, size_t i) {
    auto parent = lookup.parentIndex(i);
    if (!parent) return {};
    // The rotation comes from decomposing the parent's whole world matrix, so the scales along the
    // chain are divided out first. A mirrored parent puts its flip into the x scale, not into this
    // rotation.
    return transformFromMatrix(lookup.worldMatrix(*parent)).rotation;
}

// For each local axis of a world rotation (a column of its matrix), the world axis on which that column
// has the largest absolute component; ties go to x before y before z.
std::array<int, 3> dominantWorldAxes(const Quaternion& worldRotation) {
    // rotationMatrix normalises, so the product of two quaternions passed in by scaleLocalAxes
    // needn't be exactly unit length. After a quarter turn about z, column 0 is (0, 1, 0) and
    // column 1 is (-1, 0, 0), which gives {1, 0, 2}.
    Mat4 r = rotationMatrix(worldRotation);
    std::array<int, 3> axes{};
    for (int k = 0; k < 3; ++k) {
        int best = 0;
        for (int a = 1; a < 3; ++a)
            if (std::fabs(r(a, k)) > std::fabs(r(best, k))) best = a;
        axes[k] = best;
    }
    return axes;
}

// Multiplies the local scale of object i by per-world-axis factors, each local axis taking the factor
// of the world axis it points along most. Rotations stay, so no shear appears.
void scaleLocalAxes(Scene& scene, const SceneLookup& lookup, size_t i, Vec3 worldFactors) {
    SceneObject& o = scene.objects[i];
    std::array<int, 3> axes = dominantWorldAxes(parentWorldRotation(lookup, i) * o.transform.rotation);
    // With axes {1, 0, 2} and world factors (2, 1, 1), local x takes 1 and local y takes 2: the
    // object doubles along world x through its own y scale.
    for (int k = 0; k < 3; ++k) o.transform.scale[k] *= worldFactors[axes[k]];
}

}  // namespace

Run run(Scene& scene, const SetTransform& c) {
    const Transform& t = c.transform;
    // A zero-length quaternion has finite components and so passes isValid, but it normalises to
    // NaN, which the isFinite test catches. A zero scale is refused because it makes the matrix
    // singular, and moving a child inverts its parent's world matrix.
    Quaternion rotation = t.rotation.normalized();
    if (!t.isValid() || !rotation.isFinite() || t.scale.x == 0 || t.scale.y == 0 || t.scale.z == 0)
        return CommandError::invalidParameter("That transform has an invalid or zero value.");
    auto i = requireObject(scene, c.id);
    if (!i) return std::move(i).failure();
    scene.objects[*i].transform = Transform{t.position, rotation, t.scale};
    return CommandResult{};
}

Run run(Scene& scene, const Translate& c) {
    if (!isFinite(c.by)) return CommandError::invalidParameter("That distance isn't a valid number.");
    SceneLookup lookup(scene);
    auto set = lookup.resolve(c.ids);
    if (!set) return std::move(set).failure();
    // A child's world placement already contains its parent's matrix, so moving a parent and its
    // child together would shift the child twice.
    for (size_t i : lookup.topLevelMembers(*set)) {
        SceneObject& o = scene.objects[i];
        auto parent = lookup.parentIndex(i);
        if (!parent) {
            o.transform.position += c.by;
        } else {
            // The offset is in world space while position is in the parent's space.
            // transformDirection leaves out the translation, as an offset has no origin: under an
            // unrotated parent scaled by 2, a world move of 10 becomes a local move of 5.
            Vec3d local = lookup.worldMatrix(*parent).inverse().transformDirection(Vec3d(c.by));
            o.transform.position = (Vec3d(o.transform.position) + local).toFloat();
        }
    }
    return CommandResult{};
}

Run run(Scene& scene, const Rotate& c) {
    const Quaternion q = c.by.normalized();
    if (!q.isFinite() || !isFinite(c.pivot)) return CommandError::invalidParameter("That rotation isn't valid.");
    SceneLookup lookup(scene);
    auto set = lookup.resolve(c.ids);
    if (!set) return std::move(set).failure();
    const Vec3d pivot(c.pivot);
    // New placements are collected first and written in a second loop, so each one is worked out
    // from the scene as it was before the command.
    struct Placement {
        size_t index;
        Vec3 position;
        Quaternion rotation;
    };
    std::vector<Placement> placements;
    for (size_t i : lookup.topLevelMembers(*set)) {
        const SceneObject& o = scene.objects[i];
        auto parent = lookup.parentIndex(i);
        const Mat4 parentWorld = parent ? lookup.worldMatrix(*parent) : Mat4::identity();
        const Vec3d worldPosition = (parentWorld * o.transform.matrix()).transformPoint(Vec3d{});
        // The offset from the pivot is turned, not the position itself: with the pivot at (10, 0,
        // 0), an object at (30, 0, 0) turned a quarter about z goes to (10, 20, 0).
        const Vec3d moved = pivot + rotate(q, worldPosition - pivot);
        const Quaternion qp = parent ? transformFromMatrix(parentWorld).rotation : Quaternion{};
        // world rotation qp * r, pre-multiplied by q, taken back into the parent's space
        const Quaternion local = (qp.conjugate() * (q * (qp * o.transform.rotation))).normalized();
        // The position goes back into the parent's space through the full inverse, translation
        // included. If the rotation can't be normalised, the object keeps its old one, so no NaN
        // reaches the scene.
        placements.push_back({i, parentWorld.inverse().transformPoint(moved).toFloat(),
                              local.isFinite() ? local : o.transform.rotation});
    }
    for (const Placement& p : placements) {
        scene.objects[p.index].transform.position = p.position;
        scene.objects[p.index].transform.rotation = p.rotation;
    }
    return CommandResult{};
}

Run run(Scene& scene, const Scale& c) {
    if (!isFinite(c.by) || !isFinite(c.pivot) || c.by.x == 0 || c.by.y == 0 || c.by.z == 0)
        return CommandError::invalidParameter("Scale can't be zero.");
    SceneLookup lookup(scene);
    auto set = lookup.resolve(c.ids);
    if (!set) return std::move(set).failure();
    const Vec3d pivot(c.pivot), by(c.by);
    std::vector<std::pair<size_t, Vec3>> positions;
    for (size_t i : lookup.topLevelMembers(*set)) {
        auto parent = lookup.parentIndex(i);
        const Mat4 parentWorld = parent ? lookup.worldMatrix(*parent) : Mat4::identity();
        const Vec3d p = (parentWorld * scene.objects[i].transform.matrix()).transformPoint(Vec3d{});
        // Per world axis, the distance from the pivot is multiplied: pivot 5, position 10 and
        // factor 2 give 15. A negative factor is accepted and puts the object on the pivot's other
        // side.
        const Vec3d moved{pivot.x + by.x * (p.x - pivot.x), pivot.y + by.y * (p.y - pivot.y),
                          pivot.z + by.z * (p.z - pivot.z)};
        positions.emplace_back(i, parentWorld.inverse().transformPoint(moved).toFloat());
    }
    for (const auto& [i, position] : positions) {
        scaleLocalAxes(scene, lookup, i, c.by);
        scene.objects[i].transform.position = position;
    }
    return CommandResult{};
}

Run run(Scene& scene, const SetDimensions& c) {
    auto found = requireObject(scene, c.id);
    if (!found) return std::move(found).failure();
    const size_t i = *found;
    if (!isFinite(c.size)) return CommandError::invalidParameter("Dimensions must be numbers.");
    SceneLookup lookup(scene);
    const Mat4 world = lookup.worldMatrix(i);
    BoundingBox box;
    const Mesh evaluated = evaluatedMesh(scene.objects[i]);
    // The size is measured in world space on the evaluated mesh, so the object's modifiers and its
    // parents' scales count towards it.
    for (Vec3 p : evaluated.positions()) box.include(world.transformPoint(Vec3d(p)).toFloat());
    const Vec3 current = box.size();
    Vec3 factors{1, 1, 1};
    for (int a = 0; a < 3; ++a) {
        if (!(current[a] > 1e-6f)) continue;  // a flat axis keeps its scale
        // The requested size is tested after the flat-axis skip, so a plane lying in x and y
        // accepts 0 for z. Returning here leaves the scene unchanged, as the scaling comes after
        // the loop.
        if (!(c.size[a] > 0)) return CommandError::invalidParameter("Dimensions must be bigger than zero.");
        // A current size of 20 and a requested size of 30 give the factor 1.5.
        factors[a] = c.size[a] / current[a];
    }
    scaleLocalAxes(scene, lookup, i, factors);
    return CommandResult{};
}

Run run(Scene& scene, const ApplyTransform& c) {
    auto i = requireObject(scene, c.id);
    if (!i) return std::move(i).failure();
    SceneObject& object = scene.objects[*i];
    // Copied before the transform is reset below, because the children still need the old matrix.
    const Mat4 local = object.transform.matrix();
    object.mesh = object.mesh.transformed(local);
    if (!allFinite(object.mesh)) return CommandError::invalidParameter(kTooLarge);
    object.transform = Transform::identity();
    // The object's matrix becomes the identity, so each direct child takes it over to stay in
    // place: with the object at x = 10 and the child at x = 5, the child's own x becomes 15.
    // Deeper descendants follow their parents and need no change.
    for (SceneObject& child : scene.objects)
        if (child.parent == c.id && child.id != c.id) child.transform = transformFromMatrix(local * child.transform.matrix());
    return CommandResult{};
}

}  // namespace glyptane::command
