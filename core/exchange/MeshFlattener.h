#pragma once
// MeshFlattener: the meshes an export writes, taken from the scene.
//
// flatten picks the objects (the listed ones in scene order, hidden ones included, or else every
// visible object), evaluates each one's modifier stack when asked, places its mesh in the world (world
// matrix, parents included; for up axis Y then the turn (x, y, z) -> (x, z, -y)), triangulates it by the
// fan rule and adds area-weighted vertex normals where a writer will read them (smooth meshes, in the
// formats that carry normals). An object that yields no triangle is left out. A
// mirroring world matrix reverses the faces, so every exported triangle stays wound outward.
//
// Triangles that would use a vertex the mesh does not have are dropped (a damaged mesh cannot make a
// writer read past its positions).
//
// merge joins meshes into one named name: positions, normals and re-based triangles in order, the first
// mesh's material, smooth only when every part is.
#include <span>
#include <string>
#include <vector>

#include "core/document/Scene.h"
#include "core/exchange/ExportRequest.h"
#include "core/exchange/FlatMesh.h"

namespace glyptane {

struct MeshFlattener {
    static std::vector<FlatMesh> flatten(const Scene& scene, const ExportRequest& request);
    // One mesh (already evaluated, in object space) placed by a world matrix; the up-axis turn applies.
    static FlatMesh flattenMesh(const Mesh& mesh, const Mat4& world, UpAxis up, std::string name,
                                const Material& material, bool vertexNormals = true);
    static FlatMesh merge(std::span<const FlatMesh> meshes, std::string name);
};

// Whether the format's files carry normals (OBJ, GLB, USDZ; not STL, whose facet normals come from the
// triangles, nor 3MF).
bool carriesNormals(ExportFormat format);

// The fixed turn that makes y the up axis: (x, y, z) -> (x, z, -y).
Mat4 yUpTurn();

}  // namespace glyptane
