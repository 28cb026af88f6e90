/*
 * Converts 16 bytes to and from their 36-character text, and stamps random bytes as a version 4
 * id. Both directions take the bytes in order, high digit first, so parsing the output of text()
 * gives back an equal id.
 */
#include "geometry/Uuid.h"

namespace glyptane {

std::string Uuid::text() const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 15]);
    }
    return out;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // The exact length makes every index below valid, including at + 1.
    if (text.size() != 36) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Uuid id;
    size_t at = 0;
    for (int i = 0; i < 16; ++i) {
        // Dashes fall only between whole bytes, so checking before each pair is enough.
        if (at == 8 || at == 13 || at == 18 || at == 23) {
            if (text[at] != '-') return std::nullopt;
            ++at;
        }
        int high = nibble(text[at]), low = nibble(text[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        id.bytes[i] = uint8_t(high << 4 | low);
        at += 2;
    }
    return id;
}

Uuid Uuid::fromRandomBytes(std::array<uint8_t, 16> random) {
    Uuid id{random};
    // Only the high digit changes: 0xAB becomes 0x4B.
    id.bytes[6] = uint8_t((id.bytes[6] & 0x0F) | 0x40);  // version 4
    id.bytes[8] = uint8_t((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

}  // namespace glyptane
