#pragma once
// USDZWriter: a USDZ package: a zip holding the single stored member "model.usda" (USDAWriter's text)
// with its data aligned to 64 bytes, as USDZ readers map the layer directly from the archive.
#include <span>
#include <string>

#include "core/exchange/FlatMesh.h"
#include "core/exchange/ZipWriter.h"
#include "core/interface/Expected.h"

namespace glyptane {

struct USDZWriter {
    static constexpr uint32_t kAlignment = 64;
    static Expected<std::string> write(std::span<const FlatMesh> meshes, DosDateTime stamp);
};

}  // namespace glyptane
