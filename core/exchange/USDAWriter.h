#pragma once
// USDAWriter: the USD text layer of a USDZ ("model.usda"), y up, millimetres (metersPerUnit 0.001).
//
// Layout: the layer header (defaultPrim "Root"), an Xform "Root" of kind component holding a Scope
// "Materials" with one UsdPreviewSurface material per distinct material (diffuse colour as stored,
// metallic and roughness clamped to 0..1, opacity only when alpha is below 1), then one Mesh prim per
// FlatMesh: extent, triangle counts and indices, its material binding, normals ("vertex" interpolation
// for a smooth mesh, "faceVarying" with each triangle's face normal three times for a flat one), points,
// subdivisionScheme "none". Numbers are export numbers.
//
// Prim names are identifiers: characters outside [0-9A-Za-z_] become "_", an empty name "Object", a
// leading digit gets "_" in front; a name already used gets "_1", "_2", ... (the first free one).
// Materials and meshes are named in separate sets; the meshes' set starts out holding "Materials".
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/exchange/FlatMesh.h"

namespace glyptane {

struct USDAWriter {
    static std::string write(std::span<const FlatMesh> meshes);

    // The identifier form of a name, unique within taken (which then holds it).
    static std::string identifier(std::string_view name, std::unordered_set<std::string>& taken);
};

}  // namespace glyptane
