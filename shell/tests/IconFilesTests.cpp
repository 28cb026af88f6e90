/*
 * Checks the icon code first on tiny made-up PNG headers, where every output byte can be worked
 * out by hand, and then on the icon files found in GLYPTANE_ICON_DIR. The small inputs come from
 * fakePng, and le32 and be32 read numbers back out of the two containers, ICO being little-endian
 * and ICNS big-endian. The last test measures real images with pngSize, so a fault there shows up
 * in both the first test and the last.
 */
#include "icons/IconFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace glyptane::icons {
namespace {

// The first 24 bytes of a PNG of the given size (signature and the start of its header chunk) and a tail.
std::vector<uint8_t> fakePng(uint32_t size, uint8_t tail) {
    // Eight signature bytes, then the chunk length 13 as a big-endian number and the chunk type:
    // 16 bytes in all.
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Writes the size twice, as width and then height, high byte first: 256 becomes 0, 0, 1, 0.
    // The images are therefore always square.
    for (int i = 0; i < 2; ++i)
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(size >> shift));
    // The byte at index 24, the last of 25, differs between images, so a test can tell which one
    // landed at a given offset.
    png.push_back(tail);
    return png;
}

// Each byte is widened to an unsigned 32-bit value before shifting, as a promoted int could
// overflow at << 24. Neither reader checks bounds: at + 3 must lie inside the vector.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(PngSize, ReadsTheHeaderOnly) {
    EXPECT_EQ(pngSize(fakePng(48, 0)).value().width, 48u);
    EXPECT_EQ(pngSize(fakePng(1024, 0)).value().height, 1024u);
    auto broken = fakePng(48, 0);
    broken[1] = 'J';
    EXPECT_FALSE(pngSize(broken).has_value());
    const auto whole = fakePng(48, 0);
    // Twenty bytes hold the width but stop before the height, so no size may be reported.
    EXPECT_FALSE(pngSize(std::vector<uint8_t>(whole.begin(), whole.begin() + 20)).has_value());
}

TEST(MakeIco, DirectoryThenImages) {
    const std::vector<std::vector<uint8_t>> pngs{fakePng(16, 0xA1), fakePng(256, 0xB2)};
    const std::vector<uint8_t> ico = makeIco(pngs);
    // header (6) + two entries (16 each) + two images of 25 bytes
    ASSERT_EQ(ico.size(), 6u + 32u + 50u);
    const std::vector<uint8_t> header(ico.begin(), ico.begin() + 6);
    EXPECT_EQ(header, (std::vector<uint8_t>{0, 0, 1, 0, 2, 0}));
    const std::vector<uint8_t> first(ico.begin() + 6, ico.begin() + 22);
    // Width and height 16, then the length 25 at byte 8 of the entry and the offset 38 at byte 12.
    // The first image starts right after the directory: 6 + 2 * 16 = 38.
    EXPECT_EQ(first, (std::vector<uint8_t>{16, 16, 0, 0, 1, 0, 32, 0, 25, 0, 0, 0, 38, 0, 0, 0}));
    EXPECT_EQ(ico[22], 0);  // 256 is written as 0
    EXPECT_EQ(ico[23], 0);
    // The second entry starts at 6 + 16 = 22, and its image follows the first one: 38 + 25 = 63.
    EXPECT_EQ(le32(ico, 22 + 12), 63u);
    EXPECT_EQ(ico[38 + 24], 0xA1);
    EXPECT_EQ(ico[63 + 24], 0xB2);
}

TEST(MakeIcns, TypedEntriesWithBigEndianLengths) {
    const std::vector<IcnsEntry> entries{{"ic07", fakePng(128, 1)}, {"ic13", fakePng(256, 2)}};
    const std::vector<uint8_t> icns = makeIcns(entries);
    ASSERT_EQ(icns.size(), 8u + 2 * (8u + 25u));
    EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
    EXPECT_EQ(be32(icns, 4), icns.size());
    EXPECT_EQ(std::string(icns.begin() + 8, icns.begin() + 12), "ic07");
    // An entry's length counts its own 8 bytes of type and length: 8 + 25 = 33. The next entry
    // thus starts at 8 + 33 = 41.
    EXPECT_EQ(be32(icns, 12), 33u);
    EXPECT_EQ(std::string(icns.begin() + 41, icns.begin() + 45), "ic13");
    EXPECT_EQ(icns.back(), 2);
}

// A file that cannot be opened gives an empty vector, so a missing icon fails in the caller's size
// checks and not here.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(BuiltIcons, HoldEveryBundleSize) {
    const std::string folder = GLYPTANE_ICON_DIR;
    struct Png {
        const char* name;
        uint32_t pixels;
    };
    for (const Png& png : {Png{"32x32.png", 32}, Png{"128x128.png", 128}, Png{"128x128@2x.png", 256}}) {
        auto size = pngSize(readFile(folder + "/" + png.name));
        ASSERT_TRUE(size.has_value()) << png.name;
        EXPECT_EQ(size->width, png.pixels) << png.name;
        EXPECT_EQ(size->height, png.pixels) << png.name;
    }

    const std::vector<uint8_t> ico = readFile(folder + "/icon.ico");
    ASSERT_GE(ico.size(), 6u);
    // The loop below reads exactly six directory entries, so the count stored in the file has to
    // agree before it starts.
    ASSERT_EQ(ico[4], 6);
    std::vector<uint32_t> icoSizes;
    for (size_t i = 0; i < 6; ++i) {
        const size_t entry = 6 + 16 * i;
        const uint32_t length = le32(ico, entry + 8), offset = le32(ico, entry + 12);
        // Adding in size_t keeps a large offset and length from wrapping round in 32 bits on a
        // 64-bit build, which would let a bad range pass and the copy below run past the end.
        ASSERT_LE(size_t{offset} + length, ico.size());
        auto size = pngSize(std::vector<uint8_t>(ico.begin() + offset, ico.begin() + offset + length));
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(ico[entry] == 0 ? 256u : ico[entry], size->width);
        icoSizes.push_back(size->width);
    }
    EXPECT_EQ(icoSizes, (std::vector<uint32_t>{16, 24, 32, 48, 64, 256}));

    const std::vector<uint8_t> icns = readFile(folder + "/icon.icns");
    ASSERT_GE(icns.size(), 8u);
    EXPECT_EQ(be32(icns, 4), icns.size());
    std::vector<std::string> types;
    for (size_t at = 8; at + 8 <= icns.size();) {
        const uint32_t length = be32(icns, at + 4);
        // The length moves the loop forward, so a value of 0 would repeat the same entry for ever,
        // and one below 8 would end before the entry's own header does.
        ASSERT_GE(length, 8u);
        ASSERT_LE(at + length, icns.size());
        const std::string type(icns.begin() + at, icns.begin() + at + 4);
        auto size = pngSize(std::vector<uint8_t>(icns.begin() + at + 8, icns.begin() + at + length));
        ASSERT_TRUE(size.has_value()) << type;
        // A type that is not in the table passes through here without a size check; the exact list
        // compared at the end catches it.
        for (const IcnsType& known : icnsTypes())
            if (type == known.type) {
                EXPECT_EQ(size->width, known.pixels) << type;
            }
        types.push_back(type);
        at += length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"icp4", "icp5", "ic11", "icp6", "ic12", "ic07", "ic08", "ic13", "ic09",
                                                "ic14", "ic10"}));
}

}  // namespace
}  // namespace glyptane::icons
