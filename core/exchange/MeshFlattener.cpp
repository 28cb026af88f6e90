/*
 * Turns scene objects into world-space triangle lists for the writers, and can join several lists
 * into one. flatten selects the objects, evaluates modifiers if asked and passes each mesh to
 * flattenMesh, which transforms, triangulates and, where wanted, averages normals. merge works
 * afterwards on such results. Scene order is kept throughout.
 */
#include "core/exchange/MeshFlattener.h"

#include <cmath>
#include <unordered_set>

#include "geometry/ModifierEvaluator.h"

namespace glyptane {

// Maps (x, y, z) to (x, z, -y), so the up vector (0, 0, 1) becomes (0, 1, 0). It is a pure
// rotation with determinant 1 and so never changes whether a matrix mirrors.
Mat4 yUpTurn() {
    Mat4 turn;
    // columns (1,0,0,0), (0,0,-1,0), (0,1,0,0), (0,0,0,1)
    turn.m = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    return turn;
}

bool carriesNormals(ExportFormat format) {
    return format == ExportFormat::obj || format == ExportFormat::glb || format == ExportFormat::usdz;
}

FlatMesh MeshFlattener::flattenMesh(const Mesh& mesh, const Mat4& world, UpAxis up, std::string name,
                                    const Material& material, bool vertexNormals) {
    // What mesh.transformed(matrix) gives, without building that mesh and copying it again: every position
    // through the matrix (Mat4::transformPoint written out, so that the pass makes no call a vertex) and,
    // when the matrix mirrors, every face's corners in reverse order before it is fanned.
    const Mat4 matrix = up == UpAxis::y ? yUpTurn() * world : world;
    FlatMesh flat;
    flat.name = std::move(name);
    flat.material = material;
    flat.smooth = mesh.smoothShading();
    const std::vector<Vec3>& source = mesh.positions();
    flat.positions.resize(source.size());
    const Mat4& a = matrix;
    for (size_t i = 0; i < source.size(); ++i) {
        const Vec3d p(source[i]);
        Vec3d r{a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
                a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
                a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
        const double w = a(3, 0) * p.x + a(3, 1) * p.y + a(3, 2) * p.z + a(3, 3);
        // An affine matrix gives w = 1 and skips the division; w = 0 is left undivided.
        if (w != 0 && w != 1) r = r / w;
        flat.positions[i] = r.toFloat();
    }
    // A mirroring matrix turns the winding round, and the faces would point inwards. The face (0,
    // 1, 2, 3) is therefore taken as (3, 2, 1, 0) and gives the triangles (3, 2, 1) and (3, 1, 0).
    const bool mirrored = matrix.determinant() < 0;

    const auto vertexCount = int64_t(flat.positions.size());
    flat.triangles.reserve(mesh.triangleCount());
    std::vector<VertexIndex> reversed;
    for (Face face : mesh.faces()) {
        // One bad index drops the whole face. This upholds the rule that each triangle index is
        // below positions.size(), which the normal sums below and the writers use without a test.
        bool inRange = true;
        for (VertexIndex v : face) inRange = inRange && v >= 0 && v < vertexCount;
        if (!inRange) continue;
        if (mirrored && face.size() >= 2) {
            reversed.assign(face.rbegin(), face.rend());
            // The face now views the shared buffer, so it is valid only until the next assign.
            face = Face(reversed.data(), reversed.size());
        }
        // Fans from the first corner: five corners give three triangles, fewer than three give
        // none. Writing k + 1 < size avoids the unsigned wrap that size - 1 would have on an empty
        // face.
        for (size_t k = 1; k + 1 < face.size(); ++k)
            flat.triangles.push_back({uint32_t(face[0]), uint32_t(face[k]), uint32_t(face[k + 1])});
    }
    if (!vertexNormals) return flat;

    // Newell normals of the triangles (twice their area), summed at their corners
    std::vector<Vec3d> sums(flat.positions.size());
    for (const Triangle& t : flat.triangles) {
        // The corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, 1). The sum is left unnormalised
        // so that larger triangles weigh more.
        Vec3d n;
        for (int k = 0; k < 3; ++k) {
            const Vec3 p = flat.positions[t[k]], q = flat.positions[t[(k + 1) % 3]];
            n.x += (double(p.y) - q.y) * (double(p.z) + q.z);
            n.y += (double(p.z) - q.z) * (double(p.x) + q.x);
            n.z += (double(p.x) - q.x) * (double(p.y) + q.y);
        }
        for (uint32_t v : t) sums[v] += n;
    }
    flat.normals.resize(sums.size());
    for (size_t i = 0; i < sums.size(); ++i) {
        const double length = std::sqrt(dot(sums[i], sums[i]));
        // zero for a vertex no triangle uses, and for one whose triangles are not finite; never -0
        flat.normals[i] = length > 1e-12 && std::isfinite(length) ? (sums[i] / length + Vec3d()).toFloat() : Vec3{};
    }
    return flat;
}

std::vector<FlatMesh> MeshFlattener::flatten(const Scene& scene, const ExportRequest& request) {
    std::unordered_set<ObjectID, ObjectIDHash> listed;
    if (request.objects) listed.insert(request.objects->begin(), request.objects->end());
    const UpAxis up = upAxis(request.format);
    SceneLookup lookup(scene);
    std::vector<FlatMesh> meshes;
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject& object = scene.objects[i];
        // A given list overrides visibility: a hidden object on it is exported, and an empty list
        // exports nothing. Without a list the visible objects are taken.
        if (request.objects ? !listed.contains(object.id) : !object.isVisible) continue;
        if (object.mesh.faceCount() == 0) continue;
        const Mesh mesh = request.applyModifiers ? evaluateModifiers(object.mesh, object.modifiers) : object.mesh;
        // Asks the evaluated mesh, not the object's own, because that is the one flattened.
        const bool normals = mesh.smoothShading() && carriesNormals(request.format);
        FlatMesh flat = flattenMesh(mesh, lookup.worldMatrix(i), up, object.name, object.material, normals);
        // A mesh can have faces and still no triangles, for instance when its faces have only two
        // corners.
        if (!flat.triangles.empty()) meshes.push_back(std::move(flat));
    }
    return meshes;
}

FlatMesh MeshFlattener::merge(std::span<const FlatMesh> meshes, std::string name) {
    FlatMesh merged;
    merged.name = std::move(name);
    if (meshes.empty()) return merged;
    merged.material = meshes.front().material;
    merged.smooth = true;
    size_t vertices = 0, triangles = 0;
    for (const FlatMesh& mesh : meshes) {
        vertices += mesh.positions.size();
        triangles += mesh.triangles.size();
        // One flat mesh makes the whole result flat. In such a mix normals may end up shorter than
        // positions, which is allowed because only smooth meshes use them.
        merged.smooth = merged.smooth && mesh.smooth;
    }
    merged.positions.reserve(vertices);
    merged.normals.reserve(vertices);
    merged.triangles.reserve(triangles);
    for (const FlatMesh& mesh : meshes) {
        // Taken before the positions are appended: after a first mesh of 8 positions, the triangle
        // (0, 1, 2) of the second becomes (8, 9, 10).
        const auto base = uint32_t(merged.positions.size());
        merged.positions.insert(merged.positions.end(), mesh.positions.begin(), mesh.positions.end());
        merged.normals.insert(merged.normals.end(), mesh.normals.begin(), mesh.normals.end());
        for (const Triangle& t : mesh.triangles) merged.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    }
    return merged;
}

}  // namespace glyptane
