#pragma once
// Helpers shared by the export tests: small scene objects, the flat test cube, and a reader of stored
// zip archives that checks every header against the others (written independently of ZipWriter).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/document/Scene.h"
#include "core/exchange/MeshFlattener.h"
#include "geometry/Primitives.h"

namespace glyptane::testing {

inline Material redMaterial() { return Material{"Red", {1, 0, 0, 1}, 0, 0.5f}; }

inline SceneObject sceneObject(std::string name, Mesh mesh, Vec3 position = {}, Material material = redMaterial()) {
    SceneObject object;
    object.id = ObjectID::random();
    object.name = std::move(name);
    object.mesh = std::move(mesh);
    object.transform.position = position;
    object.material = std::move(material);
    return object;
}

// The test cube: 2 mm on each side, resting on the plate (z 0..2), centred on the z axis.
//
//        7-------6          vertices (x, y, z):
//       /|      /|          0 (-1,-1,0)  1 (1,-1,0)  2 (1,1,0)  3 (-1,1,0)
//      4-------5 |          4 (-1,-1,2)  5 (1,-1,2)  6 (1,1,2)  7 (-1,1,2)
//      | 3-----|-2          faces [0,3,2,1] bottom, [4,5,6,7] top, [0,1,5,4] front, [1,2,6,5] right,
//      |/      |/           [2,3,7,6] back, [3,0,4,7] left; fan triangles (0,3,2) (0,2,1) (4,5,6)
//      0-------1            (4,6,7) (0,1,5) (0,5,4) (1,2,6) (1,6,5) (2,3,7) (2,7,6) (3,0,4) (3,4,7)
inline Mesh cubeMesh() { return buildPrimitive({PrimitiveKind::cube, {2, 2, 2}, 1, 1}); }

inline FlatMesh flatCube(UpAxis up = UpAxis::z, std::string name = "Cube", Material material = redMaterial()) {
    return MeshFlattener::flattenMesh(cubeMesh(), Mat4::translation({0, 0, 1}), up, std::move(name), material);
}

inline uint16_t read16(const std::string& bytes, size_t at) {
    uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
}
inline uint32_t read32(const std::string& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// CRC-32 bit by bit, the slow textbook way, to check the writer's table-driven one.
inline uint32_t bitwiseCRC32(std::string_view data) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320 : 0);
    }
    return ~crc;
}

struct ZipMember {
    std::string name;
    std::string data;
    size_t dataOffset = 0;
    uint16_t flags = 0;
    uint16_t time = 0, date = 0;
    uint16_t localExtraLength = 0;
};

// Reads a stored archive through its end record and central directory, and checks that each local
// header agrees with its directory entry and that each CRC matches the data. Failures are reported to
// the running test; the members read so far are returned.
inline std::vector<ZipMember> readZip(const std::string& zip) {
    std::vector<ZipMember> members;
    if (zip.size() < 22) {
        ADD_FAILURE() << "archive shorter than an end record";
        return members;
    }
    const size_t end = zip.size() - 22;
    EXPECT_EQ(read32(zip, end), 0x06054B50u);
    const uint16_t count = read16(zip, end + 10);
    EXPECT_EQ(read16(zip, end + 8), count);
    const uint32_t directorySize = read32(zip, end + 12), directoryOffset = read32(zip, end + 16);
    EXPECT_EQ(size_t(directoryOffset) + directorySize, end) << "the directory ends where the end record starts";
    EXPECT_EQ(read16(zip, end + 20), 0) << "no comment";
    size_t at = directoryOffset;
    for (uint16_t i = 0; i < count; ++i) {
        if (at + 46 > end || read32(zip, at) != 0x02014B50u) {
            ADD_FAILURE() << "central directory entry " << i << " missing";
            break;
        }
        ZipMember member;
        const uint16_t flags = read16(zip, at + 8);
        const uint32_t crc = read32(zip, at + 16), size = read32(zip, at + 20);
        EXPECT_EQ(read16(zip, at + 4), 20);
        EXPECT_EQ(read16(zip, at + 6), 20);
        EXPECT_EQ(read16(zip, at + 10), 0) << "stored";
        EXPECT_EQ(read32(zip, at + 24), size) << "uncompressed size";
        const uint16_t nameLength = read16(zip, at + 28);
        EXPECT_EQ(read16(zip, at + 30), 0) << "no extra field in the directory";
        EXPECT_EQ(read16(zip, at + 32), 0);
        const uint32_t local = read32(zip, at + 42);
        member.name = zip.substr(at + 46, nameLength);
        member.flags = flags;
        member.time = read16(zip, at + 12);
        member.date = read16(zip, at + 14);
        at += 46 + nameLength;

        EXPECT_EQ(read32(zip, local), 0x04034B50u);
        EXPECT_EQ(read16(zip, local + 6), flags);
        EXPECT_EQ(read16(zip, local + 10), member.time);
        EXPECT_EQ(read16(zip, local + 12), member.date);
        EXPECT_EQ(read32(zip, local + 14), crc);
        EXPECT_EQ(read32(zip, local + 18), size);
        EXPECT_EQ(read32(zip, local + 22), size);
        EXPECT_EQ(read16(zip, local + 26), nameLength);
        member.localExtraLength = read16(zip, local + 28);
        EXPECT_EQ(zip.substr(local + 30, nameLength), member.name);
        member.dataOffset = local + 30 + nameLength + member.localExtraLength;
        member.data = zip.substr(member.dataOffset, size);
        EXPECT_EQ(bitwiseCRC32(member.data), crc) << member.name;
        members.push_back(std::move(member));
    }
    return members;
}

}  // namespace glyptane::testing
