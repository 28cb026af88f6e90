#pragma once
// ZipWriter: a zip archive of stored (uncompressed) members, for 3MF and USDZ.
//
// Members are written in the order added: local header (version 20, flags 0x0800 when the name is not
// pure ASCII, method 0, the writer's MS-DOS time and date, CRC-32, both sizes, name, extra field), then
// the data; then one central directory entry per member and the end record.
//
// With an alignment (USDZ uses 64), each member's local header carries a padding extra field (header id
// 0x1986, zero bytes) that makes its data start at a multiple of the alignment; padding of 1 to 3 bytes
// cannot hold the field's own 4-byte header, so it grows by one alignment. The central directory repeats
// no extra field.
//
// Sizes and offsets are 32-bit in this form: an archive that would pass 4 GiB fails with
// "export.writeFailed" rather than being written with wrapped numbers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/interface/Expected.h"

namespace glyptane {

// The standard reflected CRC-32 (polynomial 0xEDB88320, initial value and final XOR 0xFFFFFFFF).
// crc continues a previous result over further data.
uint32_t CRC32(std::string_view data, uint32_t crc = 0);

// A time and date in MS-DOS form: time = hour x 2048 + minute x 32 + second / 2; date = (year - 1980,
// clamped to 0..127) x 512 + month x 32 + day.
struct DosDateTime {
    uint16_t time = 0;
    uint16_t date = 0;

    static DosDateTime from(int year, int month, int day, int hour, int minute, int second);
    // Now, in UTC.
    static DosDateTime now();
};

class ZipWriter {
public:
    explicit ZipWriter(DosDateTime stamp, uint32_t alignment = 0) : stamp_(stamp), alignment_(alignment) {}

    Status add(std::string_view name, std::string_view data);
    // The archive; the writer is empty afterwards.
    Expected<std::string> finish();

    // The padding before a member's data for a local header that starts at offset (0 without alignment).
    uint32_t paddingFor(uint64_t offset, size_t nameLength) const;

private:
    struct Entry {
        std::string name;
        uint32_t crc = 0;
        uint32_t size = 0;
        uint32_t offset = 0;
        uint16_t flags = 0;
    };

    DosDateTime stamp_;
    uint32_t alignment_ = 0;
    std::string out_;
    std::vector<Entry> entries_;
    bool failed_ = false;
};

}  // namespace glyptane
