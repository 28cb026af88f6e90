#pragma once
// STLWriter: binary STL, little-endian, 84 + 50 x T bytes for T triangles: the 80-byte header (the text
// "Glyptane STL (mm)" and zero bytes), T as u32, then per triangle its face normal, its three corners in
// index order (12 floats) and a u16 0. Non-finite coordinates are written as 0.
//
// An STL file holds one mesh: the triangles of all the given meshes are written in order, which is the
// file of their merge. More than 4,294,967,295 triangles cannot be counted in the header and fail with
// "export.writeFailed".
#include <span>
#include <string>

#include "core/exchange/FlatMesh.h"
#include "core/interface/Expected.h"

namespace glyptane {

struct STLWriter {
    static Expected<std::string> write(std::span<const FlatMesh> meshes);
};

}  // namespace glyptane
