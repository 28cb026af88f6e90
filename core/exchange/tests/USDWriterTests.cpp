// USDA and USDZ: the exact layer of the test cube, identifiers, opacity and the package's alignment.
#include <gtest/gtest.h>

#include "core/exchange/USDAWriter.h"
#include "core/exchange/USDZWriter.h"
#include "core/exchange/tests/ExportTestUtil.h"

namespace glyptane {
namespace {

using testing::flatCube;
using testing::redMaterial;

// Compares USDA layers with text assembled from templates, then checks the USDZ archive around
// such a layer. kHeader ends inside the open Materials scope, so a full expected layer needs a
// fixed order: header, material() blocks, the scope's closing brace, cubePrim() blocks and the
// brace that closes Root. The cubes are built with UpAxis::y, which turns a Z-up point (x, y, z)
// into (x, z, -y); the points, normals and extent here are in those turned coordinates.
constexpr char kHeader[] =
    "#usda 1.0\n"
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

std::string material(std::string_view id, std::string_view colour, std::string_view roughness,
                     std::string_view opacity = {}) {
    std::string text = "\n        def Material \"" + std::string(id) +
                       "\"\n"
                       "        {\n"
                       "            token outputs:surface.connect = </Root/Materials/" +
                       std::string(id) +
                       "/PBR.outputs:surface>\n"
                       "\n"
                       "            def Shader \"PBR\"\n"
                       "            {\n"
                       "                uniform token info:id = \"UsdPreviewSurface\"\n"
                       "                color3f inputs:diffuseColor = " +
                       std::string(colour) +
                       "\n"
                       "                float inputs:metallic = 0\n"
                       "                float inputs:roughness = " +
                       std::string(roughness) + "\n";
    // Left out unless given: an opaque material must have no opacity line at all, not one that
    // says 1.
    if (!opacity.empty()) text += "                float inputs:opacity = " + std::string(opacity) + "\n";
    return text + "                token outputs:surface\n            }\n        }\n";
}

std::string cubePrim(std::string_view id, std::string_view materialID) {
    // the turned face normals, three corners of two triangles per face: bottom, top, front, right,
    // back, left
    std::string normals;
    // Six copies per face, 36 in all, because faceVarying normals go with face corners rather than
    // with the eight shared points. The front, (0, -1, 0) before turning, becomes (0, 0, 1).
    for (const char* n : {"(0, -1, 0)", "(0, 1, 0)", "(0, 0, 1)", "(1, 0, 0)", "(0, 0, -1)", "(-1, 0, 0)"})
        for (int corner = 0; corner < 6; ++corner) normals += std::string(normals.empty() ? "" : ", ") + n;
    return "\n    def Mesh \"" + std::string(id) +
           "\" (\n"
           "        prepend apiSchemas = [\"MaterialBindingAPI\"]\n"
           "    )\n"
           "    {\n"
           "        float3[] extent = [(-1, 0, -1), (1, 2, 1)]\n"
           "        int[] faceVertexCounts = [3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3]\n"
           "        int[] faceVertexIndices = [0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, "
           "2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7]\n"
           "        rel material:binding = </Root/Materials/" +
           std::string(materialID) +
           ">\n"
           "        normal3f[] normals = [" +
           normals +
           "] (\n"
           "            interpolation = \"faceVarying\"\n"
           "        )\n"
           "        point3f[] points = [(-1, 0, 1), (1, 0, 1), (1, 0, -1), (-1, 0, -1), (-1, 2, 1), (1, 2, 1), "
           "(1, 2, -1), (-1, 2, -1)]\n"
           "        uniform token subdivisionScheme = \"none\"\n"
           "    }\n";
}

TEST(USDAWriter, WritesTheFlatCubeExactly) {
    const FlatMesh cube[] = {flatCube(UpAxis::y)};
    EXPECT_EQ(USDAWriter::write(cube),
              std::string(kHeader) + material("Red", "(1, 0, 0)", "0.5") + "    }\n" + cubePrim("Cube", "Red") + "}\n");
}

TEST(USDAWriter, NamesMaterialsAndMeshesApartAndWritesOpacityBelowFullAlpha) {
    Material otherRed{"Red", {0.8f, 0.1f, 0.1f, 0.25f}, 0, 1.5f};
    // An identifier can't start with a digit or hold a space or hyphen, so this becomes
    // _2_see_through; alpha -1 is clamped to 0 and still written.
    Material see{"2 see-through", {0, 0, 0, -1}, 0, 0.5f};
    // A mesh called Materials would clash with the scope of that name under Root, so the first
    // becomes Materials_1. The first and last mesh share one Red, but otherRed has the same name
    // with other values and gets its own prim, Red_1.
    const FlatMesh meshes[] = {flatCube(UpAxis::y, "Materials", redMaterial()), flatCube(UpAxis::y, "Materials", otherRed),
                               flatCube(UpAxis::y, "T\xC3\xAAte", see), flatCube(UpAxis::y, "", redMaterial())};
    EXPECT_EQ(USDAWriter::write(meshes),
              std::string(kHeader) + material("Red", "(1, 0, 0)", "0.5") +
                  material("Red_1", "(0.8, 0.1, 0.1)", "1", "0.25") +  // roughness clamped to 1
                  material("_2_see_through", "(0, 0, 0)", "0.5", "0") + "    }\n" + cubePrim("Materials_1", "Red") +
                  cubePrim("Materials_2", "Red_1") + cubePrim("T_te", "_2_see_through") + cubePrim("Object", "Red") +
                  "}\n");
}

TEST(USDAWriter, SmoothMeshesUseVertexNormals) {
    // With the smooth flag set there is one normal per point, so the interpolation is vertex. The
    // triangle lies in the XY plane: its normal (0, 0, 1) turns into (0, 1, 0) and its corner (0,
    // 1, 0) into (0, 0, -1).
    const FlatMesh smooth[] = {MeshFlattener::flattenMesh(
        Mesh::fromTriangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, true), Mat4::identity(), UpAxis::y, "Tri",
        redMaterial())};
    const std::string text = USDAWriter::write(smooth);
    EXPECT_NE(text.find("        int[] faceVertexCounts = [3]\n"
                        "        int[] faceVertexIndices = [0, 1, 2]\n"
                        "        rel material:binding = </Root/Materials/Red>\n"
                        "        normal3f[] normals = [(0, 1, 0), (0, 1, 0), (0, 1, 0)] (\n"
                        "            interpolation = \"vertex\"\n"
                        "        )\n"
                        "        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 0, -1)]\n"),
              std::string::npos)
        << text;
}

TEST(USDAWriter, IdentifiersAreValidAndUnique) {
    std::unordered_set<std::string> taken{"Materials"};
    const char* names[] = {"Cube", "Cube", "Cube", "Cube_1", "", "9 lives", "a-b.c", "\xE2\x9C\x93", "Materials"};
    const char* expected[] = {"Cube", "Cube_1", "Cube_2", "Cube_1_1", "Object", "_9_lives", "a_b_c", "_", "Materials_1"};
    // Results stay reserved in taken, so the order of the names matters. The third Cube finds Cube
    // and Cube_1 in use and gets Cube_2; the literal Cube_1 after it is in use too and gets
    // Cube_1_1. The three-byte character gives one underscore, as replacement goes by character,
    // not byte.
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(USDAWriter::identifier(names[i], taken), expected[i]);
}

TEST(USDZWriter, HoldsTheLayerAlignedTo64Bytes) {
    const FlatMesh meshes[] = {flatCube(UpAxis::y), flatCube(UpAxis::y, "Second")};
    auto package = USDZWriter::write(meshes, DosDateTime::from(2026, 1, 2, 3, 4, 5));
    ASSERT_TRUE(package.ok());
    const auto members = testing::readZip(*package);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, "model.usda");
    EXPECT_EQ(members[0].data, USDAWriter::write(meshes));
    EXPECT_EQ(members[0].dataOffset, 64u);
    // 30 bytes of header and 10 of name end at 40, so 24 bytes of extra field carry the data to
    // 64.
    EXPECT_EQ(members[0].localExtraLength, 24);
}

}  // namespace
}  // namespace glyptane
