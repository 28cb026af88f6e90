// The STL reader (importVerdict, importFile): any bytes either fail with the reader's error or read into
// a welded triangle mesh whose positions are finite and whose triangles name three distinct vertices in
// range, the same as the mesh the import keeps; the estimate made before reading is a number of
// triangles, never negative.
#include <cstdint>
#include <span>

#include "core/exchange/STLReader.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/ImportCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyptane;
    const std::span<const uint8_t> bytes(data, size);
    fuzz::check(STLReader::estimateTriangles(bytes) >= 0, "a negative triangle estimate");
    auto mesh = STLReader::read(bytes);
    if (!mesh.ok()) {
        fuzz::check(std::holds_alternative<MessageError>(mesh.failure()),
                    "a read failure that is not the reader's error");
        return 0;
    }
    const auto n = int64_t(mesh->positions.size());
    for (const Vec3& p : mesh->positions) fuzz::check(isFinite(p), "a position that is not finite");
    for (const auto& t : mesh->triangles) {
        for (VertexIndex v : t) fuzz::check(v >= 0 && v < n, "a triangle index out of range");
        fuzz::check(t[0] != t[1] && t[1] != t[2] && t[0] != t[2], "a triangle with a repeated corner");
    }
    // the import's form of the same weld, which the document takes without checking it again
    auto asMesh = STLReader::readMesh(bytes);
    fuzz::check(asMesh.ok() && *asMesh == Mesh::fromTriangles(mesh->positions, mesh->triangles),
                "the weld as a mesh differs from the triangles");
    fuzz::checkImport("model.stl", bytes);
    return 0;
}
