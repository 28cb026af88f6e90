#pragma once
// TriangleSoup: one mesh's fan triangles in double precision with a bounding-volume hierarchy, the
// working form of each shape inside the arrangement boolean.
//
// build       takes a Mesh and an offset added to every position; faces with fewer than 3 corners give
//             no triangles; corners out of range are not checked (the boolean repairs its inputs first).
//             A triangle's normal is unit length, or zero when its cross product is 1e-14 or shorter.
// candidates  the triangles whose boxes overlap a box (depth first, right child first).
// pointInSolid ray parity along up to eight fixed directions; a ray grazing an edge, a vertex or
//             starting on the surface is ambiguous and the next one is tried; when all are ambiguous
//             they vote.
#include <array>
#include <cstdint>
#include <vector>

#include "geometry/Mesh.h"

namespace glyptane {

struct TriangleBVH {
    struct Node {
        Vec3d lower, upper;
        int32_t start = 0;
        int32_t count = 0;  // > 0: leaf owning items[start, start + count); 0: children start, start + 1
    };
    std::vector<Node> nodes;  // node 0 is the root; empty for a soup without triangles
    std::vector<int32_t> items;
};

struct TriangleSoup {
    std::vector<Vec3d> positions;
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<Vec3d> normals;
    std::vector<double> offsets;  // normal . first corner
    std::vector<Vec3d> lower, upper;
    TriangleBVH bvh;

    static TriangleSoup build(const Mesh& mesh, Vec3d offset = {});
    // Normals, offsets, boxes and tree again, after positions were changed.
    void rebuild();

    size_t size() const { return triangles.size(); }
    Vec3d corner(size_t t, int k) const { return positions[size_t(triangles[t][size_t(k)])]; }
    // Appends to out the triangles whose boxes overlap [lo, hi].
    void candidates(Vec3d lo, Vec3d hi, std::vector<int32_t>& out) const;
};

bool pointInSolid(Vec3d p, const TriangleSoup& soup);

}  // namespace glyptane
