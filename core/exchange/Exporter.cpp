/*
 * Turns a scene and a request into named byte strings for the caller to save. The scene is
 * flattened to meshes, these are merged if asked, and one writer chosen by format encodes them. A
 * failure travels back inside the Expected, either from here when no mesh is left or unchanged
 * from the writer.
 */
#include "core/exchange/Exporter.h"

#include "core/exchange/ExportError.h"
#include "core/exchange/GLBWriter.h"
#include "core/exchange/MeshFlattener.h"
#include "core/exchange/OBJWriter.h"
#include "core/exchange/STLWriter.h"
#include "core/exchange/ThreeMFWriter.h"
#include "core/exchange/USDZWriter.h"

namespace glyptane {

Expected<ExportResult> exportScene(const Scene& scene, const ExportRequest& request, DosDateTime stamp) {
    const std::string base = baseFileName(request.fileName, request.fallbackFileName);
    const std::string fileName = base + "." + std::string(extension(request.format));

    std::vector<FlatMesh> meshes = MeshFlattener::flatten(scene, request);
    if (meshes.empty()) return ExportError::nothingToExport();
    // STL writes the triangles of all meshes in order, which is their merge; the other formats merge
    // only on request, and the merged mesh is named after the file even when there was only one
    if (request.merge && request.format != ExportFormat::stl) {
        if (meshes.size() == 1) {
            meshes.front().name = base;
        } else {
            FlatMesh merged = MeshFlattener::merge(meshes, base);
            // The old meshes can go only now, since merge reads them through a span and copies
            // what it needs.
            meshes.clear();
            meshes.push_back(std::move(merged));
        }
    }

    // Wraps a writer that yields one file or a failure. OBJ goes past it because its writer
    // returns two files and no failure.
    auto single = [&](Expected<std::string> bytes) -> Expected<ExportResult> {
        if (!bytes) return std::move(bytes).failure();
        return ExportResult{ExportFile{fileName, std::move(bytes).value()}};
    };
    switch (request.format) {
        case ExportFormat::stl: return single(STLWriter::write(meshes));
        case ExportFormat::threeMF: return single(ThreeMFWriter::write(meshes, stamp));
        case ExportFormat::glb: return single(GLBWriter::write(meshes));
        case ExportFormat::usdz: return single(USDZWriter::write(meshes, stamp));
        case ExportFormat::obj: {
            const std::string mtlName = base + ".mtl";
            OBJWriter::Files files = OBJWriter::write(meshes, mtlName);
            return ExportResult{ExportFile{fileName, std::move(files.obj)}, ExportFile{mtlName, std::move(files.mtl)}};
        }
    }
    // Reached only by a format value outside the enumerators, as each case above returns.
    return ExportError::writeFailed("Unknown export format");
}

}  // namespace glyptane
