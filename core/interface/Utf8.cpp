/*
 * Measures UTF-8 sequences one at a time and puts U+FFFD in place of bytes that fit none. Both
 * public functions walk the text with the same helper, whose result is the step to the next
 * sequence, or 0 for a bad one. Checking stops at the first 0 while repair carries on to the end,
 * so the two agree on what is valid.
 */
#include "core/interface/Utf8.h"

#include <cstdint>

namespace glyptane::utf8 {

namespace {

// Length of the valid sequence starting at bytes[i], or 0 when it is not one (overlong forms, surrogates
// and code points above U+10FFFF are invalid).
size_t sequenceLength(std::string_view bytes, size_t i) {
    auto at = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
    uint8_t c = at(i);
    if (c < 0x80) return 1;
    size_t left = bytes.size() - i;
    auto cont = [&](size_t k) { return (at(k) & 0xC0) == 0x80; };
    // C0 and C1 could only start overlong forms, so they reach the final return 0, as stray
    // continuation bytes do.
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
        uint8_t c1 = at(i + 1);
        if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
        if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        uint8_t c1 = at(i + 1);
        if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
        if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

bool isValid(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        size_t n = sequenceLength(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The result views either bytes or storage, so it must not outlive the one it points into.
std::string_view decode(std::string_view bytes, std::string& storage) {
    if (isValid(bytes)) return bytes;
    storage.clear();
    storage.reserve(bytes.size() + 8);
    for (size_t i = 0; i < bytes.size();) {
        size_t n = sequenceLength(bytes, i);
        if (n) {
            storage.append(bytes.substr(i, n));
            i += n;
        } else {
            storage.append("\xEF\xBF\xBD");
            // Stepping a single byte measures the rest afresh: a cut-short E2 9C gives two
            // replacements, one for each byte.
            ++i;
        }
    }
    return storage;
}

}  // namespace glyptane::utf8
