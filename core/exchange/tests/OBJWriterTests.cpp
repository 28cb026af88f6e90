// OBJ and MTL: the exact text of the test cube (flat and smooth), names and material naming.
#include <gtest/gtest.h>

#include "core/exchange/OBJWriter.h"
#include "core/exchange/tests/ExportTestUtil.h"

namespace glyptane {
namespace {

using testing::flatCube;
using testing::redMaterial;

// Vertex lines in mesh order. OBJ numbers count from 1, so the bottom face [0,3,2,1], cut into 0 3
// 2 and 0 2 1, appears in the face lines as vertices 1 4 3 and 1 3 2.
constexpr char kCubeVertices[] =
    "v -1 -1 0\n"
    "v 1 -1 0\n"
    "v 1 1 0\n"
    "v -1 1 0\n"
    "v -1 -1 2\n"
    "v 1 -1 2\n"
    "v 1 1 2\n"
    "v -1 1 2\n";

// The shininess follows from the roughness: 1000 x (1 - 0.5)^2 = 250. The naming test reuses this
// text as the start of a longer expected file, so Red has to be the first material written there.
constexpr char kRedMTL[] =
    "# Glyptane MTL export\n"
    "\n"
    "newmtl Red\n"
    "Kd 1 0 0\n"
    "Ks 0.5 0.5 0.5\n"
    "Ns 250\n"
    "Pm 0\n"
    "Pr 0.5\n"
    "d 1\n"
    "illum 2\n";

// A flat mesh has one normal per triangle, so the two triangles of each cube side repeat the same
// "vn" line, and the number after "//" runs from 1 to 12 with the triangles. The whole text is
// compared, so a changed space or line order fails too.
TEST(OBJWriter, WritesTheFlatCubeExactly) {
    const FlatMesh cube[] = {flatCube()};
    const OBJWriter::Files files = OBJWriter::write(cube, "Model.mtl");
    // The three escaped bytes are an em dash in UTF-8. A hex escape takes in every hex digit that
    // follows it, so the space after \x94 is also what ends the escape.
    EXPECT_EQ(files.obj, std::string("# Glyptane OBJ export \xE2\x80\x94 units: millimetres, Z up\n"
                                     "mtllib Model.mtl\n"
                                     "o Cube\n") +
                             kCubeVertices +
                             "vn 0 0 -1\nvn 0 0 -1\n"
                             "vn 0 0 1\nvn 0 0 1\n"
                             "vn 0 -1 0\nvn 0 -1 0\n"
                             "vn 1 0 0\nvn 1 0 0\n"
                             "vn 0 1 0\nvn 0 1 0\n"
                             "vn -1 0 0\nvn -1 0 0\n"
                             "usemtl Red\n"
                             "s off\n"
                             "f 1//1 4//1 3//1\n"
                             "f 1//2 3//2 2//2\n"
                             "f 5//3 6//3 7//3\n"
                             "f 5//4 7//4 8//4\n"
                             "f 1//5 2//5 6//5\n"
                             "f 1//6 6//6 5//6\n"
                             "f 2//7 3//7 7//7\n"
                             "f 2//8 7//8 6//8\n"
                             "f 3//9 4//9 8//9\n"
                             "f 3//10 8//10 7//10\n"
                             "f 4//11 1//11 5//11\n"
                             "f 4//12 5//12 8//12\n");
    EXPECT_EQ(files.mtl, kRedMTL);
}

// OBJ numbers run over the whole file and do not restart at an "o" line. The second mesh therefore
// begins at vertex 8 + 1 = 9 and normal 12 + 1 = 13, although its own indices begin at 0.
TEST(OBJWriter, SmoothMeshesUseVertexNormalsAndNumbersCountAcrossTheFile) {
    FlatMesh first = flatCube();
    // The name holds a space and a tab on purpose: both must come out as underscores, since either
    // would split the name in a format separated by whitespace.
    FlatMesh second = MeshFlattener::flattenMesh(Mesh::fromTriangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, true),
                                                 Mat4::identity(), UpAxis::z, "Smooth part\t2", redMaterial());
    const FlatMesh meshes[] = {first, second};
    const std::string obj = OBJWriter::write(meshes, "Model.mtl").obj;
    // after the cube's 8 vertices and 12 face normals
    const std::string tail = "o Smooth_part_2\n"
                             "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                             "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                             "usemtl Red\n"
                             "s 1\n"
                             "f 9//13 10//14 11//15\n";
    // Without this stop, a shorter text would make the subtraction below wrap round and substr
    // throw.
    ASSERT_GE(obj.size(), tail.size());
    EXPECT_EQ(obj.substr(obj.size() - tail.size()), tail);
    EXPECT_EQ(obj.find("newmtl"), std::string::npos);
}

// Materials are told apart by value, not by name: B has the name Red with another colour and gets
// Red_2, while C equals A and shares its entry. An empty material name becomes Material and an
// empty object name becomes Object.
TEST(OBJWriter, NamesMaterialsOncePerValueAndKeepsNamesApart) {
    Material otherRed = redMaterial();
    otherRed.baseColor = {0.8f, 0.1f, 0.1f, 0.5f};
    Material unnamed = redMaterial();
    unnamed.name = "";
    Material spaced = redMaterial();
    spaced.name = "Clay Pot";
    const FlatMesh meshes[] = {flatCube(UpAxis::z, "A", redMaterial()), flatCube(UpAxis::z, "B", otherRed),
                               flatCube(UpAxis::z, "C", redMaterial()), flatCube(UpAxis::z, "", unnamed),
                               flatCube(UpAxis::z, "E", spaced)};
    const OBJWriter::Files files = OBJWriter::write(meshes, "Model.mtl");

    std::vector<std::string> used;
    // The pattern is 8 characters long with its line break, so the name starts at `at + 8`. The
    // search for the end of the line starts at `at + 1` to step over the line break that was just
    // matched.
    for (size_t at = files.obj.find("\nusemtl "); at != std::string::npos; at = files.obj.find("\nusemtl ", at + 1))
        used.push_back(files.obj.substr(at + 8, files.obj.find('\n', at + 1) - at - 8));
    EXPECT_EQ(used, (std::vector<std::string>{"Red", "Red_2", "Red", "Material", "Clay_Pot"}));
    EXPECT_NE(files.obj.find("\no Object\n"), std::string::npos);

    // Five meshes give four entries, in order of first use. The alpha of 0.5 in the second red
    // becomes its "d" value.
    EXPECT_EQ(files.mtl, std::string(kRedMTL) +
                             "\nnewmtl Red_2\nKd 0.8 0.1 0.1\nKs 0.5 0.5 0.5\nNs 250\nPm 0\nPr 0.5\nd 0.5\nillum 2\n"
                             "\nnewmtl Material\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 250\nPm 0\nPr 0.5\nd 1\nillum 2\n"
                             "\nnewmtl Clay_Pot\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 250\nPm 0\nPr 0.5\nd 1\nillum 2\n");

    // a name taken literally is skipped when numbering
    const Material named[] = {Material{"Red"}, Material{"Red_2"}, Material{"Red", {0, 0, 0, 1}}, Material{"Red_2", {0, 1, 0, 1}}};
    // The third entry cannot take Red_2, which the second holds literally, so it becomes Red_3.
    // The fourth clashes with that literal Red_2 and gets its own suffix, Red_2_2.
    EXPECT_EQ(OBJWriter::materialNames(named), (std::vector<std::string>{"Red", "Red_2", "Red_3", "Red_2_2"}));
}

// The expected values follow 1000 x (1 - roughness)^2 with a lower limit of 2. The roughness is
// first held to 0..1: without that, -1 and 3 would both give 4000 instead of 1000 and 2.
TEST(OBJWriter, ShininessFollowsRoughnessWithAFloor) {
    struct Case {
        float roughness;
        const char* ns;
        const char* pr;
    };
    const Case cases[] = {
        {0, "Ns 1000\n", "Pr 0\n"},
        {0.5f, "Ns 250\n", "Pr 0.5\n"},
        {0.96f, "Ns 2\n", "Pr 0.96\n"},  // 1.6 raised to the floor of 2
        {1, "Ns 2\n", "Pr 1\n"},
        {-1, "Ns 1000\n", "Pr -1\n"},    // clamped for Ns, written as stored in Pr
        {3, "Ns 2\n", "Pr 3\n"},
    };
    for (const Case& c : cases) {
        Material material = redMaterial();
        material.roughness = c.roughness;
        const FlatMesh meshes[] = {flatCube(UpAxis::z, "Cube", material)};
        const std::string mtl = OBJWriter::write(meshes, "Model.mtl").mtl;
        // The line break in the searched text matters: "Ns 2" alone would also be found in "Ns
        // 250".
        EXPECT_NE(mtl.find(c.ns), std::string::npos) << c.roughness << "\n" << mtl;
        EXPECT_NE(mtl.find(c.pr), std::string::npos) << c.roughness << "\n" << mtl;
    }
}

}  // namespace
}  // namespace glyptane
