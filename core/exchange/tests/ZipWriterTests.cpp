// ZipWriter: CRC-32, MS-DOS time stamps, the exact bytes of a small archive, and alignment padding.
#include <gtest/gtest.h>

#include "core/exchange/ZipWriter.h"
#include "core/exchange/tests/ExportTestUtil.h"

namespace glyptane {
namespace {

// Checks ZipWriter against an archive written out by hand and against fixed CRC and time stamp
// values. The exact-bytes test builds the expected file with le16 and le32 in the order a zip
// needs: local headers with their data, the central directory, then the end record. The alignment
// test first asks for paddings by numbers alone, then writes real members and finds them again
// through testing::readZip. Both helpers copy host-order bytes, so they write little-endian only
// on such a host.
void le16(std::string& out, uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); }
void le32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

TEST(CRC32, MatchesTheStandardCheckValuesAndTheBitwiseForm) {
    EXPECT_EQ(CRC32(""), 0u);
    EXPECT_EQ(CRC32("a"), 0xE8B7BE43u);
    EXPECT_EQ(CRC32("123456789"), 0xCBF43926u);
    EXPECT_EQ(CRC32("hello"), 0x3610A686u);
    std::string data;
    // A linear congruential generator, wrapping modulo 2^32, gives the same bytes on every run.
    // The top byte is taken because the low bits of such a generator repeat quickly.
    uint32_t seed = 7;
    for (int i = 0; i < 10007; ++i) {
        seed = seed * 1664525u + 1013904223u;
        data += char(seed >> 24);
    }
    EXPECT_EQ(CRC32(data), testing::bitwiseCRC32(data));
    // continuing over a split gives the CRC of the whole, whatever the split
    for (size_t split : {size_t(0), size_t(1), size_t(7), size_t(5000)})
        EXPECT_EQ(CRC32(std::string_view(data).substr(split), CRC32(std::string_view(data).substr(0, split))), CRC32(data));
}

TEST(DosDateTime, PacksTimeAndClampsTheYear) {
    struct Case {
        int year, month, day, hour, minute, second;
        uint16_t time, date;
    };
    // Time is hour * 2048 + minute * 32 + second / 2, with the odd second dropped: 59 gives 29 and
    // 1 gives 0. Date is (year - 1980) * 512 + month * 32 + day; a year out of range is clamped to
    // 0 or 127 and leaves month and day as they were.
    const Case cases[] = {
        {2026, 12, 15, 13, 45, 59, 13 * 2048 + 45 * 32 + 29, 46 * 512 + 12 * 32 + 15},
        {1980, 1, 1, 0, 0, 0, 0, 1 * 32 + 1},
        {1970, 6, 30, 23, 59, 58, 23 * 2048 + 59 * 32 + 29, 6 * 32 + 30},  // before 1980: year 0
        {2200, 2, 28, 12, 0, 1, 12 * 2048, 127 * 512 + 2 * 32 + 28},       // after 2107: year 127
    };
    for (const Case& c : cases) {
        const DosDateTime stamp = DosDateTime::from(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(stamp.time, c.time) << c.year;
        EXPECT_EQ(stamp.date, c.date) << c.year;
    }
}

TEST(ZipWriter, WritesAStoredArchiveExactly) {
    const DosDateTime stamp = DosDateTime::from(2026, 12, 15, 13, 45, 58);
    ZipWriter zip(stamp);
    ASSERT_TRUE(zip.add("a.txt", "hello").ok());
    ASSERT_TRUE(zip.add("\xC3\xA9", "").ok());  // a UTF-8 name sets flag 0x0800
    auto archive = zip.finish();
    ASSERT_TRUE(archive.ok());

    std::string expected;
    // Method 0 means stored, so the compressed and uncompressed sizes are equal. Without alignment
    // the extra field length is 0 and the data follows the name directly.
    auto local = [&](std::string_view name, uint16_t flags, uint32_t crc, std::string_view data) {
        le32(expected, 0x04034B50);
        le16(expected, 20);
        le16(expected, flags);
        le16(expected, 0);
        le16(expected, stamp.time);
        le16(expected, stamp.date);
        le32(expected, crc);
        le32(expected, uint32_t(data.size()));
        le32(expected, uint32_t(data.size()));
        le16(expected, uint16_t(name.size()));
        le16(expected, 0);
        expected += name;
        expected += data;
    };
    auto central = [&](std::string_view name, uint16_t flags, uint32_t crc, uint32_t size, uint32_t offset) {
        le32(expected, 0x02014B50);
        le16(expected, 20);
        le16(expected, 20);
        le16(expected, flags);
        le16(expected, 0);
        le16(expected, stamp.time);
        le16(expected, stamp.date);
        le32(expected, crc);
        le32(expected, size);
        le32(expected, size);
        le16(expected, uint16_t(name.size()));
        for (int i = 0; i < 4; ++i) le16(expected, 0);  // extra, comment, disk, internal attributes
        le32(expected, 0);                               // external attributes
        le32(expected, offset);
        expected += name;
    };
    local("a.txt", 0, 0x3610A686, "hello");   // 40 bytes
    local("\xC3\xA9", 0x0800, 0, "");         // 32 bytes
    central("a.txt", 0, 0x3610A686, 5, 0);    // 51 bytes
    central("\xC3\xA9", 0x0800, 0, 0, 40);    // 48 bytes
    le32(expected, 0x06054B50);
    le16(expected, 0);
    le16(expected, 0);
    le16(expected, 2);
    le16(expected, 2);
    // The directory is 51 + 48 = 99 bytes long and starts at 40 + 32 = 72; the 22 bytes of this
    // record bring the archive to 193.
    le32(expected, 99);
    le32(expected, 72);
    le16(expected, 0);
    EXPECT_EQ(*archive, expected);
    EXPECT_EQ(archive->size(), 193u);
}

TEST(ZipWriter, AlignmentPaddingPutsEveryMembersDataOnTheBoundary) {
    ZipWriter aligned(DosDateTime{}, 64);
    ZipWriter plain(DosDateTime{});
    struct Case {
        uint64_t offset;
        size_t nameLength;
        uint32_t padding;
    };
    // Data would start at offset + 30 + name length, and the padding has to take it to a multiple
    // of 64 and be either 0 or at least 4. For the last case that start is 140, and 192 - 140 =
    // 52.
    const Case cases[] = {
        {0, 10, 24},  // "model.usda": data would start at 40
        {0, 34, 0},   // exactly on the boundary
        {0, 30, 4},   // just room for the field's own header
        {0, 31, 67},  // 3 bytes cannot hold the field: one alignment more
        {0, 33, 65},
        {100, 10, 52},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aligned.paddingFor(c.offset, c.nameLength), c.padding) << c.offset << " " << c.nameLength;
        EXPECT_EQ(plain.paddingFor(c.offset, c.nameLength), 0u);
    }

    // members of awkward lengths one after another, each read back through the directory
    ZipWriter zip(DosDateTime{}, 64);
    // The data lands at 64, 192, 320 and 448, with paddings of 24, 57, 62 and 36. None is 0, which
    // the field checks below rely on; after changing a length, work this out again.
    const std::string names[] = {"model.usda", std::string(31, 'n'), std::string(33, 'm'), "x"};
    const std::string data[] = {"#usda 1.0\n", "abc", std::string(61, 'd'), ""};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(zip.add(names[i], data[i]).ok());
    auto archive = zip.finish();
    ASSERT_TRUE(archive.ok());
    const auto members = testing::readZip(*archive);
    ASSERT_EQ(members.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(members[i].name, names[i]);
        EXPECT_EQ(members[i].data, data[i]);
        EXPECT_EQ(members[i].dataOffset % 64, 0u) << names[i];
        // the padding field: id 0x1986, its size, zero bytes
        const size_t field = members[i].dataOffset - members[i].localExtraLength;
        ASSERT_GE(members[i].localExtraLength, 4);
        EXPECT_EQ(testing::read16(*archive, field), 0x1986);
        EXPECT_EQ(testing::read16(*archive, field + 2), members[i].localExtraLength - 4);
        EXPECT_EQ(archive->substr(field + 4, members[i].localExtraLength - 4),
                  std::string(members[i].localExtraLength - 4, '\0'));
    }
    EXPECT_EQ(members[0].dataOffset, 64u);
}

}  // namespace
}  // namespace glyptane
