/*
 * Derives what drawing needs from an object's transform, mesh and material. Local matrices come
 * from the transforms, worldMatrices chains them through the parents, and meshReplaced computes
 * vertex data, world box and record from the result. World matrix and material must therefore be
 * set before meshReplaced runs, as builtInSphere does.
 */
#include "engine/session/EngineScene.h"

#include <cmath>
#include <unordered_map>

#include "geometry/Primitives.h"

namespace glyptane::engine {

void EngineObject::meshReplaced() {
    sculpt.reset();
    render = RenderGeometry::fromMesh(mesh);
    worldBounds = worldBox(mesh, world);
    record = buildObjectRecord(world, material);
}

SculptState& EngineObject::sculptState() {
    // Built from the mesh and matrix of this moment, so code that changes either must reset
    // sculpt.
    if (!sculpt) sculpt = std::make_unique<SculptState>(mesh, world);
    return *sculpt;
}

Matrix4 transformMatrix(const ProjectTransform& t) {
    double x = t.rotation[0], y = t.rotation[1], z = t.rotation[2], w = t.rotation[3];
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n > 0 && std::isfinite(n)) {
        x /= n, y /= n, z /= n, w /= n;
    } else {
        x = y = z = 0, w = 1;
    }
    // Stored by columns: a quarter turn about z (z = w = 0.7071) gives column 0 as (0, 1, 0), so x
    // turns into y.
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),  // column 0
                         2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),  // column 1
                         2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
    const float s[3] = {t.scale.x, t.scale.y, t.scale.z};
    Matrix4 m{};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) m[size_t(c * 4 + row)] = float(r[c * 3 + row] * s[c]);
    m[12] = t.position.x;
    m[13] = t.position.y;
    m[14] = t.position.z;
    m[15] = 1;
    return m;
}

std::vector<Matrix4> worldMatrices(const RenderProject& project) {
    const size_t count = project.objects.size();
    std::unordered_map<std::string, size_t> index;
    // With a repeated id, emplace keeps the first object, and children attach to that one.
    for (size_t i = 0; i < count; ++i) index.emplace(project.objects[i].id, i);
    std::vector<Matrix4> local(count), world(count);
    for (size_t i = 0; i < count; ++i) local[i] = transformMatrix(project.objects[i].transform);
    for (size_t i = 0; i < count; ++i) {
        Mat4 m = toMat4(local[i]);
        const ProjectObject* object = &project.objects[i];
        for (size_t steps = 0; object->parent && steps <= count; ++steps) {
            auto it = index.find(*object->parent);
            if (it == index.end()) break;
            // Multiplies by the parent's local matrix, not its world matrix, so a parent may stand
            // after its child in the list.
            m = toMat4(local[it->second]) * m;
            object = &project.objects[it->second];
        }
        world[i] = toMatrix4(m);
    }
    return world;
}

BoundingBox worldBox(const Mesh& mesh, const Matrix4& world) {
    const Mat4 m = toMat4(world);
    BoundingBox box;
    for (const Vec3& p : mesh.positions()) box.include(m.transformPoint(Vec3d(p)).toFloat());
    return box;
}

EngineObject builtInSphere() {
    EngineObject sphere;
    sphere.id = "SPHERE";
    sphere.mesh = buildPrimitive({PrimitiveKind::sphere, {40, 40, 40}, 256, 128});
    ProjectTransform resting;
    resting.position = {0, 0, 20};
    sphere.world = transformMatrix(resting);
    sphere.material = ProjectMaterial{};  // "Clay"
    sphere.meshReplaced();
    return sphere;
}

}  // namespace glyptane::engine
