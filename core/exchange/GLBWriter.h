#pragma once
// GLBWriter: binary glTF 2.0, y up, metres (positions x 0.001).
//
// One node and one mesh per FlatMesh, each mesh one triangle primitive with POSITION, NORMAL and u32
// indices. A smooth mesh keeps its shared vertices and vertex normals (renormalised); a flat mesh is
// unshared, three vertices per triangle carrying its face normal. The data buffer holds, per mesh in
// order, positions, normals and indices back to back, each its own buffer view and accessor. Materials:
// one per distinct value in order of first use, base colour converted from sRGB to linear, alpha,
// metallic and roughness clamped to 0..1, "alphaMode":"BLEND" when alpha is below 1. A coordinate that
// is not finite (a world matrix can overflow a float) is written as 0, as in STL.
//
// Container: the 12-byte header, the JSON chunk padded with blanks to a multiple of 4, then the BIN chunk
// padded with zero bytes (left out when the buffer is empty). A file past 4 GiB cannot state its length
// and fails with "export.writeFailed".
#include <span>
#include <string>

#include "core/exchange/FlatMesh.h"
#include "core/interface/Expected.h"

namespace glyptane {

struct GLBWriter {
    static Expected<std::string> write(std::span<const FlatMesh> meshes);

    // sRGB to linear for one channel: clamped to 0..1 (non-finite as 0); c / 12.92 up to 0.04045, else
    // ((c + 0.055) / 1.055) ^ 2.4.
    static float linearFromSRGB(float c);
    // A JSON string: " \ as \" \\, line feed, carriage return and tab as \n \r \t, other control
    // characters as \u and four upper-case hexadecimal digits.
    static void appendJSONString(std::string& out, std::string_view text);
};

}  // namespace glyptane
