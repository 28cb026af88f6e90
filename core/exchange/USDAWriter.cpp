/*
 * Appends a whole USD text scene to one string: a Root prim holding a Materials scope with one
 * material per distinct material, followed by one Mesh prim per input mesh. Names pass through
 * identifier, which makes them valid and unique among their siblings, and the resulting material
 * names are kept so that each mesh can bind to its material by path. Braces and indentation are
 * written by hand, so each opening piece of text has its closing one further down.
 */
#include "core/exchange/USDAWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/exchange/ExportNumber.h"
#include "core/exchange/ExportText.h"

namespace glyptane {

namespace {

bool isIdentifierCharacter(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

void appendTuple(std::string& out, Vec3 v) {
    out += '(';
    appendExportNumber(out, v.x);
    out += ", ";
    appendExportNumber(out, v.y);
    out += ", ";
    appendExportNumber(out, v.z);
    out += ')';
}

// The largest 32-bit index has 10 digits, so 12 characters are enough.
void appendIndex(std::string& out, uint32_t v) {
    char buffer[12];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

// Clamped to 0..1, non-finite as 0.
double unitClamped(float v) { return std::isfinite(v) ? std::clamp(double(v), 0.0, 1.0) : 0.0; }

}  // namespace

// Replaces each unsuitable character with an underscore, then adds the first free number when the
// name is taken. With an empty set, "2 cubes" becomes "_2_cubes", and a second one "_2_cubes_1".
// The result is added to taken, so callers must pass the same set for all siblings.
std::string USDAWriter::identifier(std::string_view name, std::unordered_set<std::string>& taken) {
    std::string base;
    for (size_t i = 0; i < name.size();) {
        // next must move i forward, as the loop has no step of its own. The cast to char below
        // loses nothing, because the accepted characters are all ASCII.
        const char32_t c = exportText::next(name, i);
        base += isIdentifierCharacter(c) ? char(c) : '_';
    }
    if (base.empty()) base = "Object";
    if (base[0] >= '0' && base[0] <= '9') base.insert(base.begin(), '_');
    std::string unique = base;
    for (int n = 1; taken.contains(unique); ++n) unique = base + "_" + std::to_string(n);
    taken.insert(unique);
    return unique;
}

std::string USDAWriter::write(std::span<const FlatMesh> meshes) {
    const MaterialUse use = distinctMaterials(meshes);
    std::string out;
    size_t estimate = 0;
    for (const FlatMesh& mesh : meshes) estimate += mesh.positions.size() * 64 + mesh.triangles.size() * 70;
    out.reserve(estimate + 2048);

    out += "#usda 1.0\n"
           "(\n"
           "    defaultPrim = \"Root\"\n"
           "    doc = \"Exported by Glyptane\"\n"
           "    metersPerUnit = 0.001\n"
           "    upAxis = \"Y\"\n"
           ")\n"
           "\n"
           "def Xform \"Root\" (\n"
           "    kind = \"component\"\n"
           ")\n"
           "{\n"
           "    def Scope \"Materials\"\n"
           "    {\n";

    std::unordered_set<std::string> materialNames;
    // Parallel to use.materials, so an entry of use.meshMaterial also picks the prim name here.
    std::vector<std::string> materialIDs;
    for (const Material& material : use.materials) {
        const std::string id = identifier(material.name, materialNames);
        materialIDs.push_back(id);
        const ColorRGBA& c = material.baseColor;
        out += "\n        def Material \"" + id + "\"\n        {\n";
        // The path spells out the nesting of the prims, so renaming Root, Materials or PBR means
        // changing it here too, and in the mesh binding below.
        out += "            token outputs:surface.connect = </Root/Materials/" + id + "/PBR.outputs:surface>\n\n";
        out += "            def Shader \"PBR\"\n            {\n";
        out += "                uniform token info:id = \"UsdPreviewSurface\"\n";
        out += "                color3f inputs:diffuseColor = (";
        appendExportNumber(out, c.r);
        out += ", ";
        appendExportNumber(out, c.g);
        out += ", ";
        appendExportNumber(out, c.b);
        out += ")\n                float inputs:metallic = ";
        appendExportNumber(out, unitClamped(material.metallic));
        out += "\n                float inputs:roughness = ";
        appendExportNumber(out, unitClamped(material.roughness));
        out += '\n';
        // Opacity is left out for an alpha of 1 or more, and for NaN, which fails the comparison.
        // Only the lower end then needs limiting: -0.5 is written as 0.
        if (c.a < 1) {
            out += "                float inputs:opacity = ";
            appendExportNumber(out, std::max(double(c.a), 0.0));
            out += '\n';
        }
        out += "                token outputs:surface\n            }\n        }\n";
    }
    out += "    }\n";

    // Meshes are siblings of the Materials scope, so its name is taken from the start: a mesh
    // called "Materials" becomes "Materials_1". Material names live one level deeper and need no
    // check against mesh names.
    std::unordered_set<std::string> meshNames{"Materials"};
    for (size_t m = 0; m < meshes.size(); ++m) {
        const FlatMesh& mesh = meshes[m];
        const std::string id = identifier(mesh.name, meshNames);
        out += "\n    def Mesh \"" + id + "\" (\n        prepend apiSchemas = [\"MaterialBindingAPI\"]\n    )\n    {\n";

        BoundingBox box;
        for (Vec3 p : mesh.positions) box.include(p);
        out += "        float3[] extent = [";
        appendTuple(out, box.min);
        out += ", ";
        appendTuple(out, box.max);
        out += "]\n        int[] faceVertexCounts = [";
        for (size_t t = 0; t < mesh.triangles.size(); ++t) out += t ? ", 3" : "3";
        out += "]\n        int[] faceVertexIndices = [";
        for (size_t t = 0; t < mesh.triangles.size(); ++t) {
            for (int k = 0; k < 3; ++k) {
                // False only for the very first index, so the list gets no leading comma.
                if (t || k) out += ", ";
                appendIndex(out, mesh.triangles[t][k]);
            }
        }
        out += "]\n        rel material:binding = </Root/Materials/" + materialIDs[use.meshMaterial[m]] + ">\n";
        out += "        normal3f[] normals = [";
        // A smooth mesh writes its stored normals, which must match the points one to one.
        // Otherwise each face normal is repeated for its three corners, in the order of
        // faceVertexIndices, so 12 triangles give 36 normals.
        if (mesh.smooth) {
            for (size_t v = 0; v < mesh.normals.size(); ++v) {
                if (v) out += ", ";
                appendTuple(out, mesh.normals[v]);
            }
        } else {
            for (size_t t = 0; t < mesh.triangles.size(); ++t) {
                const Vec3 n = triangleNormal(mesh, mesh.triangles[t]);
                for (int k = 0; k < 3; ++k) {
                    if (t || k) out += ", ";
                    appendTuple(out, n);
                }
            }
        }
        // The interpolation has to match the branch above, as it tells a reader how many normals
        // to expect.
        out += mesh.smooth ? "] (\n            interpolation = \"vertex\"\n        )\n"
                           : "] (\n            interpolation = \"faceVarying\"\n        )\n";
        out += "        point3f[] points = [";
        for (size_t v = 0; v < mesh.positions.size(); ++v) {
            if (v) out += ", ";
            appendTuple(out, mesh.positions[v]);
        }
        // Without "none", USD's default scheme would treat the triangles as a subdivision cage and
        // round the shape.
        out += "]\n        uniform token subdivisionScheme = \"none\"\n    }\n";
    }
    out += "}\n";
    return out;
}

}  // namespace glyptane
