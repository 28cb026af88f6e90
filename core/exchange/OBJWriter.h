#pragma once
// OBJWriter: the OBJ text and its MTL, "\n" line ends, numbers as export numbers.
//
// OBJ: a comment line, "mtllib <MTL file name>", then per mesh: "o <name>" (white space made "_",
// "Object" when empty), its "v" lines, its "vn" lines (one per vertex for a smooth mesh, one per triangle
// for a flat one), "usemtl <material>", "s 1" or "s off", and one "f v//n v//n v//n" line per triangle.
// Vertex and normal numbers start at 1 and count across the whole file.
//
// MTL: a comment line, then per material: an empty line, newmtl, Kd (the base colour as stored), Ks 0.5
// 0.5 0.5, Ns max(2, (1 - roughness clamped to 0..1)^2 x 1000), Pm (metallic), Pr (roughness as stored),
// d (alpha when below 1, else 1), illum 2.
//
// Materials are named once per distinct value in order of first use: the name ("Material" when empty)
// with white space made "_", and "_2", "_3", ... appended (the first free one) when an earlier material
// took it. Meshes with equal materials share one name.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/exchange/FlatMesh.h"

namespace glyptane {

struct OBJWriter {
    struct Files {
        std::string obj;
        std::string mtl;
    };
    static Files write(std::span<const FlatMesh> meshes, std::string_view mtlFileName);
    // The OBJ names of the distinct materials, in the order given.
    static std::vector<std::string> materialNames(std::span<const Material> materials);
};

}  // namespace glyptane
