#pragma once
// The icon containers built from PNG images: a Windows icon file (.ico) and a macOS icon set (.icns),
// both holding the PNG images as they are (the PNG form both formats accept).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace glyptane::icons {

struct PngSize {
    uint32_t width = 0, height = 0;
};

// The size in a PNG's header; nullopt when the bytes are not a PNG.
std::optional<PngSize> pngSize(std::span<const uint8_t> png);

// An .ico file of square PNG images of at most 256 pixels, in the given order.
std::vector<uint8_t> makeIco(std::span<const std::vector<uint8_t>> pngs);

struct IcnsEntry {
    std::string type;  // four characters: "ic07" (128), "ic13" (128@2x), ...
    std::vector<uint8_t> png;
};

// An .icns file of the entries in the given order.
std::vector<uint8_t> makeIcns(std::span<const IcnsEntry> entries);

// The icon-set entry types and the pixel size each holds: icp4 16, icp5 32, ic11 32 (16@2x), icp6 64,
// ic12 64 (32@2x), ic07 128, ic08 256, ic13 256 (128@2x), ic09 512, ic14 512 (256@2x), ic10 1024 (512@2x).
struct IcnsType {
    const char* type;
    uint32_t pixels;
};
std::span<const IcnsType> icnsTypes();

}  // namespace glyptane::icons
