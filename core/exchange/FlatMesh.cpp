#include "core/exchange/FlatMesh.h"

#include <cmath>

namespace glyptane {

Vec3 triangleNormal(Vec3 a, Vec3 b, Vec3 c) {
    const Vec3d n = cross(Vec3d(b) - Vec3d(a), Vec3d(c) - Vec3d(a));
    const double length = std::sqrt(dot(n, n));
    // a corner that is not finite gives no direction; adding +0 turns a -0 component into +0, so equal
    // normals are equal bytes
    return length > 0 && std::isfinite(length) ? (n / length + Vec3d()).toFloat() : Vec3{};
}

MaterialUse distinctMaterials(std::span<const FlatMesh> meshes) {
    MaterialUse use;
    use.meshMaterial.reserve(meshes.size());
    for (const FlatMesh& mesh : meshes) {
        size_t index = 0;
        while (index < use.materials.size() && !(use.materials[index] == mesh.material)) ++index;
        if (index == use.materials.size()) use.materials.push_back(mesh.material);
        use.meshMaterial.push_back(index);
    }
    return use;
}

}  // namespace glyptane
