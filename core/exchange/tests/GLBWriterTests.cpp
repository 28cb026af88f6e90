// GLB: the exact JSON and binary data of the test cube, shared vertices of smooth meshes, materials and
// the container's chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/exchange/ExportNumber.h"
#include "core/exchange/GLBWriter.h"
#include "core/exchange/tests/ExportTestUtil.h"

namespace glyptane {
namespace {

using testing::flatCube;
using testing::read32;
using testing::redMaterial;

// Writes small meshes with GLBWriter and takes the resulting file apart again, so that JSON text
// and binary data can be checked separately. Most tests go from a FlatMesh through write to
// readGLB, then compare the JSON as text and read floats and indices from the binary chunk at
// offsets worked out by hand. Two tests call the colour conversion and the string escaping
// directly. Text comparison makes key order and number format part of what is fixed: a change in
// either fails here even if the JSON means the same.
struct GLB {
    std::string json;
    std::string bin;
};

// Splits a GLB into its chunks, checking the header words and the padding on the way.
GLB readGLB(const std::string& file) {
    GLB glb;
    // Read as a little-endian word, these are the bytes "glTF"; the container version and the
    // length of the whole file follow.
    EXPECT_EQ(read32(file, 0), 0x46546C67u);
    EXPECT_EQ(read32(file, 4), 2u);
    EXPECT_EQ(read32(file, 8), file.size());
    const uint32_t jsonLength = read32(file, 12);
    EXPECT_EQ(jsonLength % 4, 0u);
    EXPECT_EQ(read32(file, 16), 0x4E4F534Au);
    // Length and type of the JSON chunk sit at 12 and 16, its text starts at 20. The text is
    // padded with spaces to a multiple of four, and the loop below removes them so that tests can
    // compare the bare JSON.
    glb.json = file.substr(20, jsonLength);
    while (!glb.json.empty() && glb.json.back() == ' ') glb.json.pop_back();
    const size_t bin = 20 + jsonLength;
    // The binary chunk is optional. Without it bin stays empty, which is what the test of a file
    // without data relies on.
    if (bin == file.size()) return glb;
    const uint32_t binLength = read32(file, bin);
    EXPECT_EQ(binLength % 4, 0u);
    EXPECT_EQ(read32(file, bin + 4), 0x004E4942u);
    // The binary chunk must end the file: 8 bytes of chunk header and then the data, with nothing
    // after it.
    EXPECT_EQ(bin + 8 + binLength, file.size());
    glb.bin = file.substr(bin + 8, binLength);
    return glb;
}

// Copies the bytes instead of casting the pointer, since the string's data need not be aligned for
// a float. The offset isn't checked, so callers must know that four bytes follow it.
float floatAt(const std::string& bin, size_t at) {
    float v;
    std::memcpy(&v, bin.data() + at, 4);
    return v;
}

TEST(GLBWriter, WritesTheFlatCubeExactly) {
    const FlatMesh cube[] = {flatCube(UpAxis::y)};
    auto file = GLBWriter::write(cube);
    ASSERT_TRUE(file.ok());
    const GLB glb = readGLB(*file);
    // Flat shading shares no corners: 12 triangles give 36 vertices. Positions take 36 * 12 = 432
    // bytes, normals another 432 from offset 432, and 36 four-byte indices take 144 from 864, in
    // all 1008. The cube's height of 0 to 2 mm appears in the bounds as y from 0 to 0.002 m.
    EXPECT_EQ(glb.json,
              "{\"asset\":{\"generator\":\"Glyptane\",\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
              "\"nodes\":[{\"mesh\":0,\"name\":\"Cube\"}],"
              "\"meshes\":[{\"name\":\"Cube\",\"primitives\":[{\"attributes\":{\"NORMAL\":1,\"POSITION\":0},"
              "\"indices\":2,\"material\":0,\"mode\":4}]}],"
              "\"materials\":[{\"name\":\"Red\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0,0,1],"
              "\"metallicFactor\":0,\"roughnessFactor\":0.5}}],"
              "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":36,\"type\":\"VEC3\","
              "\"min\":[-0.001,0,-0.001],\"max\":[0.001,0.002,0.001]},"
              "{\"bufferView\":1,\"componentType\":5126,\"count\":36,\"type\":\"VEC3\"},"
              "{\"bufferView\":2,\"componentType\":5125,\"count\":36,\"type\":\"SCALAR\"}],"
              "\"bufferViews\":[{\"buffer\":0,\"byteLength\":432,\"byteOffset\":0,\"target\":34962},"
              "{\"buffer\":0,\"byteLength\":432,\"byteOffset\":432,\"target\":34962},"
              "{\"buffer\":0,\"byteLength\":144,\"byteOffset\":864,\"target\":34963}],"
              "\"buffers\":[{\"byteLength\":1008}]}");
    // Asserted, because the loop below reads at fixed offsets up to the last of these bytes.
    ASSERT_EQ(glb.bin.size(), 1008u);

    // the cube's corners (z up, mm) and fan triangles, each corner turned y up and given in metres
    const Vec3 p[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 2}, {1, -1, 2}, {1, 1, 2}, {-1, 1, 2}};
    // Two consecutive triangles make up one face, so t / 2 picks the face's normal in the table
    // below.
    const int triangles[12][3] = {{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                  {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    // The turn takes (x, y, z) to (x, z, -y): the bottom's (0, 0, -1) becomes (0, -1, 0) and the
    // front's (0, -1, 0) becomes (0, 0, 1).
    const Vec3 faceNormals[6] = {{0, -1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};  // turned
    for (int t = 0; t < 12; ++t) {
        for (int k = 0; k < 3; ++k) {
            const size_t v = size_t(3 * t + k);
            const Vec3 corner = p[triangles[t][k]];
            // The comparison is exact, so the scaling is done in double and rounded to float once;
            // multiplying in float could differ in the last bit. Corner 2, (1, 1, 0), is expected
            // as (0.001, 0, -0.001).
            const Vec3 expected{float(double(corner.x) * 0.001), float(double(corner.z) * 0.001),
                                float(double(-corner.y) * 0.001)};
            EXPECT_EQ((Vec3{floatAt(glb.bin, 12 * v), floatAt(glb.bin, 12 * v + 4), floatAt(glb.bin, 12 * v + 8)}), expected)
                << "position " << v;
            EXPECT_EQ((Vec3{floatAt(glb.bin, 432 + 12 * v), floatAt(glb.bin, 436 + 12 * v), floatAt(glb.bin, 440 + 12 * v)}),
                      faceNormals[t / 2])
                << "normal " << v;
            // With no shared corners the indices simply count from 0 to 35.
            EXPECT_EQ(read32(glb.bin, 864 + 4 * v), uint32_t(v));
        }
    }
}

TEST(GLBWriter, SmoothMeshesKeepTheirSharedVertices) {
    const Mesh sphere = buildPrimitive({PrimitiveKind::sphere, {20, 20, 20}, 32, 16});
    const FlatMesh meshes[] = {
        MeshFlattener::flattenMesh(sphere.withSmoothShading(true), Mat4::identity(), UpAxis::y, "Sphere", redMaterial()),
        flatCube(UpAxis::y)};
    ASSERT_EQ(meshes[0].positions.size(), 482u);  // 2 poles + 15 rings of 32
    // Taken from the mesh and not written out, as every later offset depends on it.
    const size_t sphereIndices = meshes[0].triangles.size() * 3;
    auto file = GLBWriter::write(meshes);
    ASSERT_TRUE(file.ok());
    const GLB glb = readGLB(*file);
    EXPECT_NE(glb.json.find("{\"bufferView\":0,\"componentType\":5126,\"count\":482,\"type\":\"VEC3\",\"min\":["),
              std::string::npos);
    EXPECT_NE(glb.json.find("{\"bufferView\":2,\"componentType\":5125,\"count\":" + std::to_string(sphereIndices) +
                            ",\"type\":\"SCALAR\"}"),
              std::string::npos);
    // the cube's blocks follow the sphere's, with one material shared by both meshes
    const size_t cubeStart = 482 * 24 + sphereIndices * 4;
    // The sphere's positions and normals take 482 * 24 = 11568 bytes and its indices four bytes
    // each; the cube's positions must start right behind them.
    EXPECT_NE(glb.json.find("{\"buffer\":0,\"byteLength\":432,\"byteOffset\":" + std::to_string(cubeStart) +
                            ",\"target\":34962}"),
              std::string::npos);
    EXPECT_NE(glb.json.find("\"nodes\":[{\"mesh\":0,\"name\":\"Sphere\"},{\"mesh\":1,\"name\":\"Cube\"}]"), std::string::npos);
    EXPECT_NE(glb.json.find("\"material\":0,\"mode\":4}]},{\"name\":\"Cube\""), std::string::npos);
    // Both meshes carry an equal red material, so a second entry would mean that equal materials
    // are no longer merged.
    EXPECT_EQ(glb.json.find("\"material\":1"), std::string::npos);
    EXPECT_EQ(glb.bin.size(), cubeStart + 1008);
    // every normal is of unit length; the north pole's points straight up (y after the turn)
    for (size_t v = 0; v < 482; ++v) {
        const Vec3 n{floatAt(glb.bin, 482 * 12 + 12 * v), floatAt(glb.bin, 482 * 12 + 12 * v + 4),
                     floatAt(glb.bin, 482 * 12 + 12 * v + 8)};
        EXPECT_NEAR(length(n), 1.0f, 1e-6f) << v;
    }
    // Vertex 0 is the north pole. The normals start at 482 * 12, and the extra 4 bytes lead to its
    // y.
    EXPECT_NEAR(floatAt(glb.bin, 482 * 12 + 4), 1.0f, 1e-6f);
}

TEST(GLBWriter, MaterialsAreLinearClampedAndBlendOnlyBelowFullAlpha) {
    // Green 2 and blue -1 lie outside 0..1 and must come out as 1 and 0, metallic 3 as 1. Alpha
    // 0.25 is written unconverted. The quotes in the name test escaping inside a full file.
    Material glass{"Glass \"clear\"", {0.04045f, 2, -1, 0.25f}, 3, 0.5f};
    Material opaque{"", {1, 1, 1, 1}, 0, 1};
    const FlatMesh meshes[] = {flatCube(UpAxis::y, "A", glass), flatCube(UpAxis::y, "B", opaque)};
    auto file = GLBWriter::write(meshes);
    ASSERT_TRUE(file.ok());
    const std::string json = readGLB(*file).json;
    std::string expected = "\"materials\":[{\"name\":\"Glass \\\"clear\\\"\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[";
    // Written with the exporter's own number function, so the test fixes the value and not how its
    // digits are formatted. Red is expected from the linear part of the curve, a division by
    // 12.92.
    appendGLTFNumber(expected, float(0.04045f / 12.92));
    // The second material has full alpha and therefore no alphaMode; its empty name is replaced by
    // "Material".
    expected += ",1,0,0.25],\"metallicFactor\":1,\"roughnessFactor\":0.5},\"alphaMode\":\"BLEND\"},"
                "{\"name\":\"Material\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,1,1,1],\"metallicFactor\":0,"
                "\"roughnessFactor\":1}}],";
    EXPECT_NE(json.find(expected), std::string::npos) << json;
}

TEST(GLBWriter, ConvertsSRGBToLinear) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(GLBWriter::linearFromSRGB(0), 0.0f);
    EXPECT_EQ(GLBWriter::linearFromSRGB(1), 1.0f);
    EXPECT_EQ(GLBWriter::linearFromSRGB(2), 1.0f);
    EXPECT_EQ(GLBWriter::linearFromSRGB(-0.5f), 0.0f);
    // NaN compares false with everything, so a clamp can let it through depending on how it is
    // written. It must give 0, because JSON has no way to write NaN.
    EXPECT_EQ(GLBWriter::linearFromSRGB(nan), 0.0f);
    EXPECT_EQ(GLBWriter::linearFromSRGB(0.04f), float(double(0.04f) / 12.92));
    // Past the linear part the curve is a power, ((0.5 + 0.055) / 1.055) ^ 2.4, whose last bits
    // may vary between maths libraries; hence a tolerance here and exact equality above.
    EXPECT_NEAR(GLBWriter::linearFromSRGB(0.5f), 0.21404114f, 1e-6f);
    EXPECT_NEAR(GLBWriter::linearFromSRGB(0.05f), 0.00393594f, 1e-7f);  // just past the linear part
}

TEST(GLBWriter, EscapesNamesAsJSON) {
    std::string out;
    // Quote, backslash and line controls get short escapes, other controls and DEL four upper-case
    // hex digits, while the two UTF-8 bytes at the end pass unchanged.
    GLBWriter::appendJSONString(out, "a\"b\\c\nd\re\tf\x01g\x1Fh\x7Fi\xC3\xA9");
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\nd\\re\\tf\\u0001g\\u001Fh\\u007Fi\xC3\xA9\"");
}

TEST(GLBWriter, NonFiniteCoordinatesBecomeZeroInDataAndBounds) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    FlatMesh mesh;
    mesh.name = "Far";
    // Only the bad component is replaced: (inf, 1000, 0) becomes (0, 1, 0) in metres. Each corner
    // has one, and the bounds must be taken after the replacement, or infinity would reach the
    // JSON.
    mesh.positions = {{inf, 1000, 0}, {1000, nan, 0}, {0, 0, -inf}};
    mesh.normals.resize(3);
    mesh.triangles = {{0, 1, 2}};
    const FlatMesh meshes[] = {mesh};
    auto file = GLBWriter::write(meshes);
    ASSERT_TRUE(file.ok());
    const GLB glb = readGLB(*file);
    EXPECT_NE(glb.json.find("\"min\":[0,0,0],\"max\":[1,1,0]"), std::string::npos) << glb.json;
    const float expected[18] = {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // positions, then normals
    for (int i = 0; i < 18; ++i) EXPECT_EQ(floatAt(glb.bin, 4 * size_t(i)), expected[i]) << i;
}

TEST(GLBWriter, AFileWithoutDataHasNoBinaryChunk) {
    auto file = GLBWriter::write({});
    ASSERT_TRUE(file.ok());
    const GLB glb = readGLB(*file);
    // With no meshes the lists stay as empty arrays, but "buffers" is left out altogether, in step
    // with the missing binary chunk.
    EXPECT_EQ(glb.json,
              "{\"asset\":{\"generator\":\"Glyptane\",\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[]}],"
              "\"nodes\":[],\"meshes\":[],\"materials\":[],\"accessors\":[],\"bufferViews\":[]}");
    EXPECT_EQ(glb.bin, "");
    EXPECT_EQ(file->size() % 4, 0u);
}

}  // namespace
}  // namespace glyptane
