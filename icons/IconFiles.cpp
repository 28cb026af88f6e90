/*
 * Wraps already encoded PNG images in ICO and ICNS icon containers, copying the image bytes
 * unchanged. Both builders append to one byte vector through the put helpers, little-endian for
 * ICO and big-endian for ICNS. The ICO directory takes its dimensions from the PNG header, while
 * ICNS relies on the type given with each entry.
 */
#include "icons/IconFiles.h"

namespace glyptane::icons {

namespace {

void put16le(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32le(std::vector<uint8_t>& out, uint32_t v) {
    put16le(out, v & 0xffff);
    put16le(out, v >> 16);
}
void put32be(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
// The caller must ensure that at + 3 is inside b, as nothing is checked here.
uint32_t get32be(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Sizes are in pixels, so a double-density type repeats a plain one: ic11 is 16 points at 2x, 32
// pixels like icp5.
constexpr IcnsType kIcnsTypes[] = {
    {"icp4", 16}, {"icp5", 32}, {"ic11", 32}, {"icp6", 64}, {"ic12", 64}, {"ic07", 128},
    {"ic08", 256}, {"ic13", 256}, {"ic09", 512}, {"ic14", 512}, {"ic10", 1024},
};

}  // namespace

std::optional<PngSize> pngSize(std::span<const uint8_t> png) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // signature, IHDR length and type, width, height
    if (png.size() < 24) return std::nullopt;
    for (size_t i = 0; i < 8; ++i)
        if (png[i] != kSignature[i]) return std::nullopt;
    if (png[12] != 'I' || png[13] != 'H' || png[14] != 'D' || png[15] != 'R') return std::nullopt;
    return PngSize{get32be(png, 16), get32be(png, 20)};
}

std::vector<uint8_t> makeIco(std::span<const std::vector<uint8_t>> pngs) {
    std::vector<uint8_t> out;
    put16le(out, 0);  // reserved
    put16le(out, 1);  // icon
    put16le(out, static_cast<uint32_t>(pngs.size()));
    // Image data starts after the 6-byte header and 16 bytes per entry: with two images of 100 and
    // 50 bytes, the offsets are 38 and 138.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * pngs.size());
    for (const auto& png : pngs) {
        PngSize size = pngSize(png).value_or(PngSize{});
        out.push_back(static_cast<uint8_t>(size.width >= 256 ? 0 : size.width));  // 0 means 256
        out.push_back(static_cast<uint8_t>(size.height >= 256 ? 0 : size.height));
        out.push_back(0);   // no palette
        out.push_back(0);   // reserved
        put16le(out, 1);    // colour planes
        put16le(out, 32);   // bits per pixel
        put32le(out, static_cast<uint32_t>(png.size()));
        put32le(out, offset);
        offset += static_cast<uint32_t>(png.size());
    }
    // Must keep the directory's order, or the offsets would point at the wrong images.
    for (const auto& png : pngs) out.insert(out.end(), png.begin(), png.end());
    return out;
}

std::vector<uint8_t> makeIcns(std::span<const IcnsEntry> entries) {
    std::vector<uint8_t> out{'i', 'c', 'n', 's', 0, 0, 0, 0};
    for (const IcnsEntry& entry : entries) {
        out.insert(out.end(), entry.type.begin(), entry.type.end());
        // The length counts the 8-byte entry header too, so a 100-byte PNG gives 108.
        put32be(out, static_cast<uint32_t>(8 + entry.png.size()));
        out.insert(out.end(), entry.png.begin(), entry.png.end());
    }
    uint32_t total = static_cast<uint32_t>(out.size());
    // The total is known only now, so it overwrites the four zero bytes reserved at the start,
    // high byte first.
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (24 - 8 * i));
    return out;
}

// The view stays valid for the whole run, since the table has static storage.
std::span<const IcnsType> icnsTypes() { return kIcnsTypes; }

}  // namespace glyptane::icons
