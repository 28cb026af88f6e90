/*
 * Sizes the whole file from the triangle count, allocates it once as zero bytes, then writes
 * through one advancing pointer, so header padding and attribute fields are simply bytes left
 * untouched.
 */
#include "core/exchange/STLWriter.h"

#include <cmath>
#include <limits>

#include "core/exchange/ByteOutput.h"
#include "core/exchange/ExportError.h"

namespace glyptane {

namespace {

constexpr char kHeaderText[] = "Glyptane STL (mm)";

inline float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

inline char* storeVector(char* at, Vec3 v) {
    bytes::storeFloat(at, finiteOrZero(v.x));
    bytes::storeFloat(at + 4, finiteOrZero(v.y));
    bytes::storeFloat(at + 8, finiteOrZero(v.z));
    return at + 12;
}

}  // namespace

Expected<std::string> STLWriter::write(std::span<const FlatMesh> meshes) {
    size_t count = 0;
    for (const FlatMesh& mesh : meshes) count += mesh.triangles.size();
    if (count > std::numeric_limits<uint32_t>::max())
        return ExportError::writeFailed("An STL file holds at most 4294967295 triangles");

    // Two triangles give 84 + 100 = 184 bytes. The size must be exact, because the loop below
    // advances without checking for the end.
    std::string out(84 + 50 * count, '\0');
    // sizeof counts the closing NUL, so one less copies just the 17 visible characters.
    std::memcpy(out.data(), kHeaderText, sizeof kHeaderText - 1);
    bytes::store32(out.data() + 80, uint32_t(count));
    char* at = out.data() + 84;
    for (const FlatMesh& mesh : meshes) {
        // Indices go unchecked, so each must be below positions.size().
        const Vec3* p = mesh.positions.data();
        for (const Triangle& t : mesh.triangles) {
            at = storeVector(at, triangleNormal(p[t[0]], p[t[1]], p[t[2]]));
            at = storeVector(at, p[t[0]]);
            at = storeVector(at, p[t[1]]);
            at = storeVector(at, p[t[2]]);
            at += 2;  // attribute byte count 0, already zero
        }
    }
    return out;
}

}  // namespace glyptane
