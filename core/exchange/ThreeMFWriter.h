#pragma once
// ThreeMFWriter: a 3MF package, a zip of three stored members in this order:
//   [Content_Types].xml  the content types of .rels and .model parts
//   _rels/.rels          the relationship to the model part
//   3D/3dmodel.model     unit millimeter; metadata Application = Glyptane; a basematerials group (id 1)
//                        listing each distinct material once (name, displaycolor #RRGGBBAA); one object
//                        per mesh (ids from 2, type model, pid 1, pindex its material, name) with its
//                        vertices (export numbers) and triangles (0-based v1 v2 v3); a build item per
//                        object.
#include <span>
#include <string>

#include "core/exchange/FlatMesh.h"
#include "core/exchange/ZipWriter.h"
#include "core/interface/Expected.h"

namespace glyptane {

struct ThreeMFWriter {
    static Expected<std::string> write(std::span<const FlatMesh> meshes, DosDateTime stamp);

    // The three parts' texts, as they go into the package.
    static std::string contentTypes();
    static std::string relationships();
    static std::string model(std::span<const FlatMesh> meshes);
    // "#" and RRGGBBAA: each channel clamped to 0..1 (non-finite as 0), times 255, rounded.
    static std::string displayColor(const ColorRGBA& color);
};

}  // namespace glyptane
