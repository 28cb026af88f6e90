/*
 * Builds the whole archive in memory: add() appends a header and the data to out_ and remembers an
 * Entry, and finish() turns those entries into the central directory behind the last member. Sizes
 * and offsets are checked in 64-bit arithmetic before anything is appended, so narrowing them
 * afterwards cannot wrap. A refused add() sets failed_, after which both add() and finish() keep
 * failing.
 */
#include "core/exchange/ZipWriter.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>

#include "core/exchange/ByteOutput.h"
#include "core/exchange/ExportError.h"

namespace glyptane {

namespace {

// Eight tables for slicing-by-8: table[k][b] is the CRC of byte b followed by k zero bytes.
struct CRCTables {
    std::array<std::array<uint32_t, 256>, 8> table{};
    CRCTables() {
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t c = b;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[0][b] = c;
        }
        // Each value extends the one in the row before by a zero byte and looks up row 0 at an
        // arbitrary index, so row 0 must be complete first.
        for (uint32_t b = 0; b < 256; ++b)
            for (int k = 1; k < 8; ++k) table[k][b] = (table[k - 1][b] >> 8) ^ table[0][table[k - 1][b] & 0xFF];
    }
};

const CRCTables& crcTables() {
    // Built on the first call and shared afterwards; C++ makes this initialisation thread-safe.
    static const CRCTables tables;
    return tables;
}

constexpr uint32_t kLocalHeaderSize = 30;
constexpr uint32_t kCentralHeaderSize = 46;
constexpr uint32_t kEndRecordSize = 22;
constexpr uint64_t kMaxOffset = std::numeric_limits<uint32_t>::max();

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

MessageError tooLarge() { return ExportError::writeFailed("The archive would be larger than 4 GiB"); }

}  // namespace

uint32_t CRC32(std::string_view data, uint32_t crc) {
    const auto& t = crcTables().table;
    // Inverting here undoes the final inversion of a previous result, so CRC32(b, CRC32(a)) equals
    // the CRC of a followed by b.
    crc = ~crc;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    size_t n = data.size();
    while (n >= 8) {
        // The word is put together byte by byte, so the result does not depend on the machine's
        // byte order. p[0] has seven bytes after it in the block and therefore uses table 7, while
        // p[7] uses table 0.
        const uint32_t low = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][p[4]] ^
              t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n--) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

DosDateTime DosDateTime::from(int year, int month, int day, int hour, int minute, int second) {
    DosDateTime stamp;
    // Seconds are kept in steps of two: 13:45:30 gives 26624 + 1440 + 15 = 28079. Only the year is
    // clamped; the other parts must be in range or they spill into neighbouring bits.
    stamp.time = uint16_t(hour * 2048 + minute * 32 + second / 2);
    stamp.date = uint16_t(std::clamp(year - 1980, 0, 127) * 512 + month * 32 + day);
    return stamp;
}

DosDateTime DosDateTime::now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // tm_year counts from 1900 and tm_mon from 0.
    return from(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

uint32_t ZipWriter::paddingFor(uint64_t offset, size_t nameLength) const {
    if (alignment_ == 0) return 0;
    // With alignment 64, a 10-byte name at offset 0 puts the data at 40, so the padding is 24. A
    // 32-byte name puts it at 62; the 2 missing bytes grow to 66 and the data starts at 128.
    const uint64_t dataStart = offset + kLocalHeaderSize + nameLength;
    uint32_t padding = uint32_t((alignment_ - dataStart % alignment_) % alignment_);
    // the field needs its 4-byte header (id and size), so a smaller padding takes one alignment more
    if (padding > 0 && padding < 4) padding += alignment_;
    return padding;
}

Status ZipWriter::add(std::string_view name, std::string_view data) {
    if (failed_) return tooLarge();
    const uint64_t offset = out_.size();
    const uint32_t padding = paddingFor(offset, name.size());
    const uint64_t end = offset + kLocalHeaderSize + name.size() + padding + data.size();
    // The name length and the member count must also fit their 16-bit fields.
    if (end > kMaxOffset || name.size() > 0xFFFF || entries_.size() >= 0xFFFF) {
        failed_ = true;
        return tooLarge();
    }

    Entry entry;
    entry.name = std::string(name);
    entry.crc = CRC32(data);
    entry.size = uint32_t(data.size());
    entry.offset = uint32_t(offset);
    entry.flags = isASCII(name) ? 0 : 0x0800;

    out_.reserve(size_t(end));
    bytes::put32(out_, 0x04034B50);
    bytes::put16(out_, 20);
    bytes::put16(out_, entry.flags);
    bytes::put16(out_, 0);  // stored
    bytes::put16(out_, stamp_.time);
    bytes::put16(out_, stamp_.date);
    bytes::put32(out_, entry.crc);
    bytes::put32(out_, entry.size);
    bytes::put32(out_, entry.size);
    bytes::put16(out_, uint16_t(name.size()));
    bytes::put16(out_, uint16_t(padding));
    out_ += name;
    if (padding > 0) {
        bytes::put16(out_, 0x1986);
        // The field's size leaves out its own id and size, so a padding of 24 is recorded as 20.
        bytes::put16(out_, uint16_t(padding - 4));
        out_.append(padding - 4, '\0');
    }
    out_ += data;
    entries_.push_back(std::move(entry));
    return success();
}

Expected<std::string> ZipWriter::finish() {
    if (failed_) return tooLarge();
    // Taken before the first directory entry is appended, since the end record must point at the
    // directory's start.
    const uint64_t directoryOffset = out_.size();
    uint64_t directorySize = 0;
    for (const Entry& entry : entries_) directorySize += kCentralHeaderSize + entry.name.size();
    if (directoryOffset + directorySize + kEndRecordSize > kMaxOffset) return tooLarge();

    out_.reserve(size_t(directoryOffset + directorySize + kEndRecordSize));
    for (const Entry& entry : entries_) {
        bytes::put32(out_, 0x02014B50);
        bytes::put16(out_, 20);  // made by
        bytes::put16(out_, 20);  // needed
        bytes::put16(out_, entry.flags);
        bytes::put16(out_, 0);
        bytes::put16(out_, stamp_.time);
        bytes::put16(out_, stamp_.date);
        bytes::put32(out_, entry.crc);
        bytes::put32(out_, entry.size);
        bytes::put32(out_, entry.size);
        bytes::put16(out_, uint16_t(entry.name.size()));
        bytes::put16(out_, 0);  // extra
        bytes::put16(out_, 0);  // comment
        bytes::put16(out_, 0);  // disk
        bytes::put16(out_, 0);  // internal attributes
        bytes::put32(out_, 0);  // external attributes
        bytes::put32(out_, entry.offset);
        out_ += entry.name;
    }
    // add() refuses a member once 65535 are held, so the count fits.
    const auto count = uint16_t(std::min<size_t>(entries_.size(), 65535));
    bytes::put32(out_, 0x06054B50);
    bytes::put16(out_, 0);
    bytes::put16(out_, 0);
    bytes::put16(out_, count);
    bytes::put16(out_, count);
    bytes::put32(out_, uint32_t(directorySize));
    bytes::put32(out_, uint32_t(directoryOffset));
    bytes::put16(out_, 0);
    entries_.clear();
    return std::move(out_);
}

}  // namespace glyptane
