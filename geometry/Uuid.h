#pragma once
// Uuid: a 128-bit identifier (object ids, modifier entry ids). Text form: 36 characters, 8-4-4-4-12
// hexadecimal groups, written in upper case and read in either case. Generating random ids is the
// core's business (it owns the random source); here it is only a value.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace glyptane {

struct Uuid {
    std::array<uint8_t, 16> bytes{};

    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    std::string text() const;
    // nullopt when the text is not a UUID in that form.
    static std::optional<Uuid> parse(std::string_view text);
    // A version-4 UUID from 16 random bytes.
    static Uuid fromRandomBytes(std::array<uint8_t, 16> random);

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend bool operator<(const Uuid& a, const Uuid& b) { return a.bytes < b.bytes; }
};

struct UuidHash {
    size_t operator()(const Uuid& id) const {
        uint64_t a = 0, b = 0;
        for (int i = 0; i < 8; ++i) a = (a << 8) | id.bytes[i];
        for (int i = 8; i < 16; ++i) b = (b << 8) | id.bytes[i];
        return size_t(a * 0x9E3779B97F4A7C15ULL ^ b);
    }
};

}  // namespace glyptane
