/*
 * Builds the parts of the package as XML texts in memory, and write stores them in a zip in a
 * fixed order, stopping at the first failure. Inside the model part, numbers tie the elements
 * together: the materials found by distinctMaterials form group 1, each object names its material
 * by position in that group, and the build items repeat the object ids. The material order and the
 * id formula must therefore agree wherever they are used.
 */
#include "core/exchange/ThreeMFWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/exchange/ExportNumber.h"
#include "core/exchange/XMLBuilder.h"

namespace glyptane {

namespace {

constexpr char kContentTypesNamespace[] = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr char kRelationshipsNamespace[] = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr char kModelRelationship[] = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";
constexpr char kCoreNamespace[] = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";
constexpr char kMaterialNamespace[] = "http://schemas.microsoft.com/3dmanufacturing/material/2015/02";

// A 64-bit value has at most 20 digits, so 24 characters suffice. to_chars writes no terminator,
// hence the string ends at result.ptr.
std::string decimal(size_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string ThreeMFWriter::displayColor(const ColorRGBA& color) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "#";
    for (float channel : {color.r, color.g, color.b, color.a}) {
        // Finiteness is tested first because clamp would let a NaN through to lround. A channel of
        // 0.5 becomes 127.5, rounds away from zero to 128, and is written as the digits 8 and 0.
        const float clamped = std::isfinite(channel) ? std::clamp(channel, 0.0f, 1.0f) : 0.0f;
        const int byte = int(std::lround(double(clamped) * 255.0));
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

std::string ThreeMFWriter::contentTypes() {
    XMLBuilder xml;
    xml.open("Types", {{"xmlns", kContentTypesNamespace}});
    xml.leaf("Default", {{"Extension", "rels"}, {"ContentType", "application/vnd.openxmlformats-package.relationships+xml"}});
    xml.leaf("Default", {{"Extension", "model"}, {"ContentType", "application/vnd.ms-package.3dmanufacturing-3dmodel+xml"}});
    return xml.finish();
}

std::string ThreeMFWriter::relationships() {
    XMLBuilder xml;
    xml.open("Relationships", {{"xmlns", kRelationshipsNamespace}});
    xml.leaf("Relationship", {{"Target", "/3D/3dmodel.model"}, {"Id", "rel0"}, {"Type", kModelRelationship}});
    return xml.finish();
}

std::string ThreeMFWriter::model(std::span<const FlatMesh> meshes) {
    const MaterialUse use = distinctMaterials(meshes);
    XMLBuilder xml;
    size_t estimate = 0;
    // Only a size guess for the reservation: 8 vertices and 12 triangles give 512 + 672 bytes,
    // plus 1024 for the rest.
    for (const FlatMesh& mesh : meshes) estimate += mesh.positions.size() * 64 + mesh.triangles.size() * 56;
    xml.reserve(estimate + 1024);

    xml.open("model", {{"unit", "millimeter"}, {"xml:lang", "en-US"}, {"xmlns", kCoreNamespace}, {"xmlns:m", kMaterialNamespace}});
    xml.textElement("metadata", {{"name", "Application"}}, "Glyptane");
    xml.open("resources");
    xml.open("basematerials", {{"id", "1"}});
    // Written in the order of use.materials, since pindex below counts positions in this list.
    for (const Material& material : use.materials)
        xml.leaf("base", {{"name", material.name.empty() ? std::string_view("Material") : std::string_view(material.name)},
                          {"displaycolor", displayColor(material.baseColor)}});
    xml.close();

    // Shared by all vertices to reuse their storage; they are cleared each time because
    // appendExportNumber appends.
    std::string x, y, z;
    for (size_t m = 0; m < meshes.size(); ++m) {
        const FlatMesh& mesh = meshes[m];
        // Id 1 belongs to the material group, so mesh 0 becomes object 2; the build items below
        // must use the same m + 2.
        const std::string id = decimal(m + 2), pindex = decimal(use.meshMaterial[m]);
        xml.open("object", {{"id", id}, {"type", "model"}, {"pid", "1"}, {"pindex", pindex}, {"name", mesh.name}});
        xml.open("mesh");
        xml.open("vertices");
        for (Vec3 p : mesh.positions) {
            x.clear(), y.clear(), z.clear();
            appendExportNumber(x, p.x);
            appendExportNumber(y, p.y);
            appendExportNumber(z, p.z);
            xml.leaf("vertex", {{"x", x}, {"y", y}, {"z", z}});
        }
        xml.close();
        xml.open("triangles");
        for (const Triangle& t : mesh.triangles) {
            // One row per index, because the three views must stay valid together until the leaf
            // is written.
            char buffer[3][12];
            std::string_view v[3];
            for (int k = 0; k < 3; ++k) {
                auto result = std::to_chars(buffer[k], buffer[k] + sizeof buffer[k], t[k]);
                v[k] = std::string_view(buffer[k], size_t(result.ptr - buffer[k]));
            }
            xml.leaf("triangle", {{"v1", v[0]}, {"v2", v[1]}, {"v3", v[2]}});
        }
        xml.close();
        xml.close();
        xml.close();
    }
    xml.close();

    // Neither build nor model is closed explicitly; finish is called with both still open.
    xml.open("build");
    for (size_t m = 0; m < meshes.size(); ++m) xml.leaf("item", {{"objectid", decimal(m + 2)}});
    return xml.finish();
}

Expected<std::string> ThreeMFWriter::write(std::span<const FlatMesh> meshes, DosDateTime stamp) {
    ZipWriter zip(stamp);
    Status status = zip.add("[Content_Types].xml", contentTypes());
    if (status) status = zip.add("_rels/.rels", relationships());
    // The model text, the largest part, is built only when both earlier members were added.
    if (status) status = zip.add("3D/3dmodel.model", model(meshes));
    if (!status) return std::move(status).failure();
    return zip.finish();
}

}  // namespace glyptane
