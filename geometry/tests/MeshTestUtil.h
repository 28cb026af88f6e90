#pragma once
// Small hand-built meshes shared by the kernel's tests.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "geometry/Mesh.h"

namespace glyptane::testing {

// The eight-vertex box, centred on the origin, size sx x sy x sz:
//
//      7-------6        z
//     /|      /|        |  y
//    4-------5 |        | /
//    | 3-----|-2        |/
//    |/      |/         o----x
//    0-------1
//
// faces: bottom [0,3,2,1], top [4,5,6,7], front [0,1,5,4], right [1,2,6,5], back [2,3,7,6], left [3,0,4,7]
inline Mesh box(float sx = 20, float sy = 20, float sz = 20) {
    float x = sx / 2, y = sy / 2, z = sz / 2;
    return Mesh({{-x, -y, -z}, {x, -y, -z}, {x, y, -z}, {-x, y, -z}, {-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}},
                {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
}

// Watertight and consistently wound: the mesh is valid and every directed edge a -> b is used by exactly
// one face, and its reverse b -> a by exactly one other.
inline ::testing::AssertionResult isClosedAndOriented(const Mesh& mesh) {
    auto problems = mesh.validate();
    if (!problems.empty()) return ::testing::AssertionFailure() << "invalid mesh: " << problems.front();
    std::map<std::pair<VertexIndex, VertexIndex>, int> uses;
    for (Face face : mesh.faces())
        for (size_t k = 0; k < face.size(); ++k) ++uses[{face[k], face[(k + 1) % face.size()]}];
    if (uses.empty()) return ::testing::AssertionFailure() << "no edges";
    for (const auto& [edge, count] : uses) {
        auto reverse = uses.find({edge.second, edge.first});
        if (count != 1 || reverse == uses.end() || reverse->second != 1)
            return ::testing::AssertionFailure() << "edge " << edge.first << " -> " << edge.second << " used " << count
                                                 << " times, its reverse "
                                                 << (reverse == uses.end() ? 0 : reverse->second) << " times";
    }
    return ::testing::AssertionSuccess();
}

// No face of (nearly) zero area: every face's Newell normal, twice its area, is longer than 2 minArea.
inline ::testing::AssertionResult hasNoDegenerateFace(const Mesh& mesh, double minArea = 1e-6) {
    for (size_t f = 0; f < mesh.faceCount(); ++f)
        if (length(mesh.faceNewellNormal(f)) <= 2 * minArea)
            return ::testing::AssertionFailure() << "face " << f << " has (nearly) no area";
    return ::testing::AssertionSuccess();
}

}  // namespace glyptane::testing
