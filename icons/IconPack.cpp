// Build step: writes the Windows icon file and the macOS icon set from PNG renderings of the icon.
//   glyptane-iconpack <folder>   reads <folder>/icon-<N>.png for N in 16 24 32 48 64 128 256 512 1024
//                                and writes <folder>/icon.ico and <folder>/icon.icns
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "icons/IconFiles.h"

using namespace glyptane::icons;

namespace {

bool readPng(const std::string& path, uint32_t pixels, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto size = pngSize(out);
    if (!size || size->width != pixels || size->height != pixels) {
        std::fprintf(stderr, "glyptane-iconpack: %s is not a %ux%u PNG\n", path.c_str(), pixels, pixels);
        return false;
    }
    return true;
}

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::fprintf(stderr, "glyptane-iconpack: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glyptane-iconpack <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    auto png = [&](uint32_t pixels, std::vector<uint8_t>& out) {
        return readPng(folder + "/icon-" + std::to_string(pixels) + ".png", pixels, out);
    };

    // Windows: the sizes the shell and Explorer pick from
    std::vector<std::vector<uint8_t>> icoImages;
    for (uint32_t pixels : {16u, 24u, 32u, 48u, 64u, 256u}) {
        icoImages.emplace_back();
        if (!png(pixels, icoImages.back())) return 1;
    }
    std::vector<IcnsEntry> icnsEntries;
    for (const IcnsType& type : icnsTypes()) {
        icnsEntries.push_back({type.type, {}});
        if (!png(type.pixels, icnsEntries.back().png)) return 1;
    }
    return write(folder + "/icon.ico", makeIco(icoImages)) && write(folder + "/icon.icns", makeIcns(icnsEntries)) ? 0 : 1;
}
