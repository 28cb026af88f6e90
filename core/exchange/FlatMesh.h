#pragma once
// FlatMesh: one mesh as the export writers take it: world-space triangles (millimetres, after the
// format's up-axis turn), per-vertex normals, the object's shading flag and material. MeshFlattener
// builds them from the scene; every writer reads only these.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/document/Material.h"
#include "geometry/Math.h"
#include "geometry/MeshTypes.h"

namespace glyptane {

using Triangle = std::array<uint32_t, 3>;

struct FlatMesh {
    std::string name;
    std::vector<Vec3> positions;
    // One per position: the area-weighted normal of the triangles using it. Only smooth meshes of formats
    // that carry normals (OBJ, GLB, USDZ) use them, so MeshFlattener::flatten leaves them empty otherwise;
    // a smooth mesh given to those writers has one per position.
    std::vector<Vec3> normals;
    bool smooth = false;
    std::vector<Triangle> triangles;  // every index is below positions.size()
    Material material;
};

// The face normal of a triangle: (b - a) x (c - a), normalised (computed in double); zero when its
// length is 0 or not finite. No component is -0.
Vec3 triangleNormal(Vec3 a, Vec3 b, Vec3 c);
inline Vec3 triangleNormal(const FlatMesh& mesh, const Triangle& t) {
    return triangleNormal(mesh.positions[t[0]], mesh.positions[t[1]], mesh.positions[t[2]]);
}

// The distinct materials of the meshes (by value) in order of first use, and each mesh's index into
// that list. The writers name and list materials from this.
struct MaterialUse {
    std::vector<Material> materials;
    std::vector<size_t> meshMaterial;
};
MaterialUse distinctMaterials(std::span<const FlatMesh> meshes);

}  // namespace glyptane
