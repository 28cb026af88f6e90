#pragma once
// The export itself: an ExportRequest over a scene becomes the files to save.
//
// The meshes come from MeshFlattener; none at all fails with "export.nothingToExport". STL always holds
// one mesh (the triangles of all, in order); with "merge" every format gets the meshes merged into one
// named after the base file name. Then the format's writer runs:
//   stl  -> base.stl             obj -> base.obj, base.mtl      3mf -> base.3mf
//   glb  -> base.glb             usdz -> base.usdz
// A writer that cannot build its file fails with "export.writeFailed". The scene is only read.
#include <string>
#include <vector>

#include "core/document/Scene.h"
#include "core/exchange/ExportRequest.h"
#include "core/exchange/ZipWriter.h"
#include "core/interface/Expected.h"

namespace glyptane {

struct ExportFile {
    std::string name;
    std::string bytes;
};
using ExportResult = std::vector<ExportFile>;

// stamp is the time written into zip archives (3MF, USDZ).
Expected<ExportResult> exportScene(const Scene& scene, const ExportRequest& request, DosDateTime stamp);

}  // namespace glyptane
