/*
 * Writes flattened meshes as OBJ text with a matching MTL text, both built in memory. Equal
 * materials are first reduced to one list and named, and both texts take their names from that
 * list, so each usemtl finds its newmtl. The meshes then follow one another, with running vertex
 * and normal bases that turn each mesh's own indices into numbers for the whole text. The small
 * append helpers put the numbers straight into the output string.
 */
#include "core/exchange/OBJWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "core/exchange/ExportNumber.h"
#include "core/exchange/ExportText.h"

namespace glyptane {

namespace {

// The largest 64-bit value has 20 digits, so the buffer always suffices and the result needs no
// error check.
void appendIndex(std::string& out, size_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendVectorLine(std::string& out, std::string_view keyword, Vec3 v) {
    out += keyword;
    appendExportNumber(out, v.x);
    out += ' ';
    appendExportNumber(out, v.y);
    out += ' ';
    appendExportNumber(out, v.z);
    out += '\n';
}

// The empty place between the two slashes is the texture coordinate, which is not written.
void appendCorner(std::string& out, size_t vertex, size_t normal) {
    appendIndex(out, vertex);
    out += "//";
    appendIndex(out, normal);
}

void appendNumberLine(std::string& out, std::string_view keyword, double value) {
    out += keyword;
    appendExportNumber(out, value);
    out += '\n';
}

}  // namespace

// Names are compared after white space is replaced, since Red Clay and Red_Clay would otherwise
// end up the same. Steel, Steel, Steel_2 become Steel, Steel_2, Steel_2_2: the third finds its own
// name taken and starts its own count at 2.
std::vector<std::string> OBJWriter::materialNames(std::span<const Material> materials) {
    std::vector<std::string> names;
    std::unordered_set<std::string> taken;
    for (const Material& material : materials) {
        const std::string base = exportText::whitespaceToUnderscore(material.name.empty() ? "Material" : material.name);
        std::string name = base;
        for (int n = 2; taken.contains(name); ++n) name = base + "_" + std::to_string(n);
        taken.insert(name);
        names.push_back(std::move(name));
    }
    return names;
}

OBJWriter::Files OBJWriter::write(std::span<const FlatMesh> meshes, std::string_view mtlFileName) {
    const MaterialUse use = distinctMaterials(meshes);
    const std::vector<std::string> names = materialNames(use.materials);

    Files files;
    std::string& obj = files.obj;
    // A rough size to avoid repeated regrowth; the string still grows if the text runs longer.
    size_t estimate = 0;
    for (const FlatMesh& mesh : meshes) estimate += mesh.positions.size() * 60 + mesh.triangles.size() * 40;
    obj.reserve(estimate + 256);
    obj += "# Glyptane OBJ export \xE2\x80\x94 units: millimetres, Z up\n";
    obj += "mtllib ";
    obj += mtlFileName;
    obj += '\n';

    // OBJ counts from 1 and does not restart per object. After a flat mesh of 8 vertices and 12
    // triangles the bases are 9 and 13.
    size_t vertexBase = 1, normalBase = 1;
    for (size_t m = 0; m < meshes.size(); ++m) {
        const FlatMesh& mesh = meshes[m];
        obj += "o ";
        obj += exportText::whitespaceToUnderscore(mesh.name.empty() ? "Object" : mesh.name);
        obj += '\n';
        for (Vec3 p : mesh.positions) appendVectorLine(obj, "v ", p);
        if (mesh.smooth) {
            for (Vec3 n : mesh.normals) appendVectorLine(obj, "vn ", n);
        } else {
            for (const Triangle& t : mesh.triangles) appendVectorLine(obj, "vn ", triangleNormal(mesh, t));
        }
        obj += "usemtl ";
        obj += names[use.meshMaterial[m]];
        obj += mesh.smooth ? "\ns 1\n" : "\ns off\n";
        for (size_t i = 0; i < mesh.triangles.size(); ++i) {
            const Triangle& t = mesh.triangles[i];
            obj += "f ";
            for (int k = 0; k < 3; ++k) {
                if (k) obj += ' ';
                // A smooth corner uses its vertex's normal, so normals must run parallel to
                // positions; the three corners of a flat triangle share the one normal written for
                // it.
                appendCorner(obj, vertexBase + t[k], mesh.smooth ? normalBase + t[k] : normalBase + i);
            }
            obj += '\n';
        }
        vertexBase += mesh.positions.size();
        normalBase += mesh.smooth ? mesh.normals.size() : mesh.triangles.size();
    }

    std::string& mtl = files.mtl;
    mtl += "# Glyptane MTL export\n";
    for (size_t i = 0; i < use.materials.size(); ++i) {
        const Material& material = use.materials[i];
        const ColorRGBA& c = material.baseColor;
        mtl += "\nnewmtl ";
        mtl += names[i];
        mtl += "\nKd ";
        appendExportNumber(mtl, c.r);
        mtl += ' ';
        appendExportNumber(mtl, c.g);
        mtl += ' ';
        appendExportNumber(mtl, c.b);
        mtl += "\nKs 0.5 0.5 0.5\n";
        const double r = std::clamp(double(material.roughness), 0.0, 1.0);
        // Roughness 0.5 gives 250 and 0 gives 1000; at 1 the formula gives 0 and the floor of 2
        // applies.
        appendNumberLine(mtl, "Ns ", std::max(2.0, (1 - r) * (1 - r) * 1000));
        appendNumberLine(mtl, "Pm ", material.metallic);
        appendNumberLine(mtl, "Pr ", material.roughness);
        if (c.a < 1)
            appendNumberLine(mtl, "d ", c.a);
        else
            mtl += "d 1\n";
        mtl += "illum 2\n";
    }
    return files;
}

}  // namespace glyptane
