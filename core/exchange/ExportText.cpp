/*
 * Reads and writes UTF-8 one character at a time, with white space and control tests and two
 * string helpers on top. The helpers scan by calling next, which moves the index forward by at
 * least one byte even on malformed text, so their loops always end.
 */
#include "core/exchange/ExportText.h"

namespace glyptane::exportText {

// Needs i < text.size(). A bad lead byte, a cut-off sequence or a wrong continuation byte yields
// U+FFFD and skips one byte, so decoding resumes at the very next one. Example: E2 82 AC gives
// 0x2, then 0x82, then 0x20AC.
char32_t next(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return uint8_t(text[k]); };
    const uint8_t lead = byte(i);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return lead < 0x80 ? char32_t(lead) : char32_t(0xFFFD);
    }
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return c;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool isWhitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isControl(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// The result is a view into text, so the caller must keep that storage alive.
std::string_view trimWhitespace(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t i = begin;
        if (!isWhitespace(next(text, i))) break;
        begin = i;
    }
    // the end of the last character that is not white space
    size_t end = begin;
    for (size_t i = begin; i < text.size();) {
        if (!isWhitespace(next(text, i))) end = i;
    }
    return text.substr(begin, end - begin);
}

// Each white space character becomes its own underscore: two spaces give two, while a two-byte
// U+00A0 gives one.
std::string whitespaceToUnderscore(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        char32_t c = next(text, i);
        if (isWhitespace(c))
            out += '_';
        else
            out.append(text.substr(start, i - start));
    }
    return out;
}

}  // namespace glyptane::exportText
