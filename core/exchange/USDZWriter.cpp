/*
 * Wraps the USD text in a one-member zip and passes on the archive's failure when either zip step
 * refuses.
 */
#include "core/exchange/USDZWriter.h"

#include "core/exchange/USDAWriter.h"

namespace glyptane {

Expected<std::string> USDZWriter::write(std::span<const FlatMesh> meshes, DosDateTime stamp) {
    ZipWriter zip(stamp, kAlignment);
    if (Status added = zip.add("model.usda", USDAWriter::write(meshes)); !added) return std::move(added).failure();
    return zip.finish();
}

}  // namespace glyptane
