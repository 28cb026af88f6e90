/*
 * Evaluates objects' modifiers once per change and derives boxes and render buffers from the
 * result. A caller builds a DisplayScene, runs syncCache on it and then reads the entries; world
 * boxes and render buffers are filled in on demand. When syncCache evaluates an entry again it
 * also drops those derived results, which keeps them in step with the evaluated mesh.
 */
#include "core/engine/RenderCache.h"

#include "geometry/ModifierEvaluator.h"

#include <unordered_set>

namespace glyptane {

namespace {

void appendVec(std::vector<float>& out, Vec3 v) {
    out.push_back(v.x);
    out.push_back(v.y);
    out.push_back(v.z);
}

// The sign is tested before the cast, which would turn a negative index into a huge count.
bool inRange(VertexIndex i, size_t count) { return i >= 0 && size_t(i) < count; }

}  // namespace

RenderMesh buildRenderMesh(const Mesh& evaluated) {
    RenderMesh out;
    const std::vector<Vec3>& positions = evaluated.positions();
    const size_t n = positions.size();
    std::vector<std::array<VertexIndex, 3>> triangles = evaluated.fanTriangles();
    // Must come before the buffers are filled, since flat shading below indexes positions with
    // these corners unchecked. A face with one bad corner loses just the triangles that use it.
    std::erase_if(triangles, [n](const std::array<VertexIndex, 3>& t) {
        return !inRange(t[0], n) || !inRange(t[1], n) || !inRange(t[2], n);
    });
    const std::vector<Vec3> vertexNormals = evaluated.vertexNormals();

    out.hullPositions.reserve(3 * n);
    out.hullNormals.reserve(3 * n);
    for (size_t i = 0; i < n; ++i) {
        appendVec(out.hullPositions, positions[i]);
        appendVec(out.hullNormals, vertexNormals[i]);
    }
    out.hullIndices.reserve(3 * triangles.size());
    for (const auto& t : triangles)
        for (VertexIndex v : t) out.hullIndices.push_back(uint32_t(v));

    if (evaluated.smoothShading()) {
        out.positions = out.hullPositions;
        out.normals = out.hullNormals;
        out.indices = out.hullIndices;
    } else {
        // Corners are not shared, so that each triangle can carry its own normal: a cube of 8
        // vertices and 12 triangles gives 36 render vertices, or 108 floats.
        out.positions.reserve(9 * triangles.size());
        out.normals.reserve(9 * triangles.size());
        out.indices.resize(3 * triangles.size());
        for (size_t k = 0; k < triangles.size(); ++k) {
            const Vec3 a = positions[size_t(triangles[k][0])];
            const Vec3 b = positions[size_t(triangles[k][1])];
            const Vec3 c = positions[size_t(triangles[k][2])];
            Vec3 normal = cross(b - a, c - a);
            const float len = length(normal);
            // The finite test catches a cross product that overflowed; a NaN length already fails
            // the first test.
            normal = len > 0 && std::isfinite(len) ? normal / len : Vec3{0, 0, 1};
            appendVec(out.positions, a);
            appendVec(out.positions, b);
            appendVec(out.positions, c);
            for (int corner = 0; corner < 3; ++corner) appendVec(out.normals, normal);
        }
        for (size_t i = 0; i < out.indices.size(); ++i) out.indices[i] = uint32_t(i);
    }
    const BoundingBox box = evaluated.bounds();
    out.boundsMin = box.isEmpty() ? Vec3{} : box.min;
    out.boundsMax = box.isEmpty() ? Vec3{} : box.max;
    return out;
}

const BoundingBox& Cached::worldBounds(const Mat4& world) {
    // Only one matrix is remembered, so the returned reference holds until the next call with
    // another matrix or the next evaluation of the entry.
    if (worldBox && worldBox->first == world) return worldBox->second;
    BoundingBox box;
    for (const Vec3& p : evaluated.positions()) box.include(world.transformPoint(Vec3d(p)).toFloat());
    worldBox.emplace(world, box);
    return worldBox->second;
}

DisplayScene::DisplayScene(const Document& document) : scene_(&document.scene()) {
    const auto& transforms = document.previewTransforms();
    const auto& meshes = document.previewMeshes();
    // Without overrides the document's own scene is used and no copy is made.
    if (transforms.empty() && meshes.empty()) return;
    owned_ = document.scene();
    for (SceneObject& object : owned_->objects) {
        if (auto t = transforms.find(object.id); t != transforms.end()) object.transform = t->second;
        if (auto m = meshes.find(object.id); m != meshes.end()) object.mesh = m->second;
    }
    // Points into this very object, so a DisplayScene has to stay where it was built.
    scene_ = &*owned_;
}

void syncCache(RenderCache& cache, int64_t& revisionCounter, const Scene& scene) {
    for (const SceneObject& object : scene.objects) {
        auto it = cache.find(object.id);
        if (it != cache.end()) {
            if (it->second.mesh == object.mesh && it->second.modifiers == object.modifiers) continue;
        } else {
            it = cache.emplace(object.id, Cached{}).first;
        }
        Cached& entry = it->second;
        entry.mesh = object.mesh;
        entry.modifiers = object.modifiers;
        entry.evaluated = evaluateModifiers(object.mesh, object.modifiers);
        // Incremented before use, so the first evaluation gets 1 and 0 is left for an entry not
        // yet evaluated.
        entry.geometryRevision = ++revisionCounter;
        entry.render.reset();
        entry.localBounds = entry.evaluated.bounds();
        entry.triangles = entry.evaluated.triangleCount();
        // The box is keyed by the matrix alone, so new geometry under an unchanged matrix would
        // otherwise get the old box.
        entry.worldBox.reset();
    }
    // Ids are unique in a scene, so every object now has exactly one entry: equal sizes mean none is stale.
    if (cache.size() == scene.objects.size()) return;
    // Reached after a removal, for example with 3 entries for 2 objects.
    std::unordered_set<ObjectID, ObjectIDHash> present;
    present.reserve(scene.objects.size());
    for (const SceneObject& object : scene.objects) present.insert(object.id);
    std::erase_if(cache, [&](const auto& item) { return !present.contains(item.first); });
}

const RenderMesh& renderMeshOf(Cached& entry) {
    if (!entry.render) entry.render = std::make_shared<const RenderMesh>(buildRenderMesh(entry.evaluated));
    return *entry.render;
}

}  // namespace glyptane
