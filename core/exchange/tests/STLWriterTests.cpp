// Binary STL: the exact bytes of the test cube, merging, and non-finite coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/exchange/STLWriter.h"
#include "core/exchange/tests/ExportTestUtil.h"

namespace glyptane {
namespace {

// Builds the expected bytes of a binary STL by hand and compares them with what STLWriter returns
// for flat meshes. An expected file is header() with the total triangle count, then one record()
// per triangle, which passes twelve floats through putFloat. Floats and count are copied in the
// host's byte order; the format is little-endian, so the expected bytes are right on a
// little-endian host.
void putFloat(std::string& out, float v) { out.append(reinterpret_cast<const char*>(&v), 4); }

std::string header(uint32_t triangles) {
    std::string bytes = "Glyptane STL (mm)";
    // The 17 characters of text are padded with zeros to the fixed 80 bytes, so the count lands at
    // offset 80 and the records start at 84.
    bytes.resize(80, '\0');
    bytes.append(reinterpret_cast<const char*>(&triangles), 4);
    return bytes;
}

struct STLTriangle {
    Vec3 normal, a, b, c;
};

std::string record(const STLTriangle& t) {
    std::string bytes;
    for (Vec3 v : {t.normal, t.a, t.b, t.c}) {
        putFloat(bytes, v.x);
        putFloat(bytes, v.y);
        putFloat(bytes, v.z);
    }
    // The two-byte attribute field stays zero and makes the record 12 * 4 + 2 = 50 bytes, the
    // stride used in the size checks.
    bytes.append(2, '\0');
    return bytes;
}

TEST(STLWriter, WritesTheCubeExactly) {
    const Vec3 p[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 2}, {1, -1, 2}, {1, 1, 2}, {-1, 1, 2}};
    const STLTriangle expected[] = {
        {{0, 0, -1}, p[0], p[3], p[2]}, {{0, 0, -1}, p[0], p[2], p[1]},  // bottom
        {{0, 0, 1}, p[4], p[5], p[6]},  {{0, 0, 1}, p[4], p[6], p[7]},   // top
        {{0, -1, 0}, p[0], p[1], p[5]}, {{0, -1, 0}, p[0], p[5], p[4]},  // front
        {{1, 0, 0}, p[1], p[2], p[6]},  {{1, 0, 0}, p[1], p[6], p[5]},   // right
        {{0, 1, 0}, p[2], p[3], p[7]},  {{0, 1, 0}, p[2], p[7], p[6]},   // back
        {{-1, 0, 0}, p[3], p[0], p[4]}, {{-1, 0, 0}, p[3], p[4], p[7]},  // left
    };
    std::string bytes = header(12);
    for (const STLTriangle& t : expected) bytes += record(t);

    const FlatMesh cube[] = {testing::flatCube()};
    auto written = STLWriter::write(cube);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written->size(), 84u + 50u * 12u);
    EXPECT_EQ(*written, bytes);
}

TEST(STLWriter, WritesAllMeshesAsOneAfterOneHeader) {
    const FlatMesh meshes[] = {testing::flatCube(), testing::flatCube(UpAxis::z, "Second"), testing::flatCube()};
    auto written = STLWriter::write(meshes);
    ASSERT_TRUE(written.ok());
    // Three cubes of 12 triangles give 84 + 50 * 36 = 1884 bytes. The test must stop here on a
    // mismatch, because the reads below index into that length.
    ASSERT_EQ(written->size(), 84u + 50u * 36u);
    EXPECT_EQ(written->substr(0, 80), header(36).substr(0, 80));
    EXPECT_EQ(testing::read32(*written, 80), 36u);
    // the second mesh's records follow the first's unchanged
    EXPECT_EQ(written->substr(84 + 50 * 12, 50 * 12), written->substr(84, 50 * 12));
}

TEST(STLWriter, WritesNonFiniteCoordinatesAsZero) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    FlatMesh mesh;
    // Only the bad component is replaced: {1, inf, 0} must come out as {1, 0, 0}, with its finite
    // x kept.
    mesh.positions = {{nan, 0, 0}, {1, inf, 0}, {0, 1, -inf}};
    mesh.normals.resize(3);
    mesh.triangles = {{0, 1, 2}};
    const FlatMesh meshes[] = {mesh};
    auto written = STLWriter::write(meshes);
    ASSERT_TRUE(written.ok());
    // the normal of a triangle with non-finite corners is not finite either
    EXPECT_EQ(*written, header(1) + record({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
}

}  // namespace
}  // namespace glyptane
