/*
 * Reads whole tokens as floats through fast_float and turns a byte offset into a line number.
 */
#include "core/exchange/ImportText.h"

#include <fast_float/fast_float.h>

#include <algorithm>

namespace glyptane::importtext {

bool parseFloat(std::string_view token, float& out) {
    const char* begin = token.data();
    const char* end = token.data() + token.size();
    // fast_float takes "-" but not "+"
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+') ++begin;
    if (begin == end) return false;
    auto result = fast_float::from_chars(begin, end, out);
    // Parsing may stop early, as at the x of "1.5x"; the end test refuses such a token.
    return result.ec == std::errc() && result.ptr == end;
}

int64_t lineNumberAt(std::string_view text, size_t at) {
    // An offset past the end counts as the end.
    return int64_t(std::count(text.begin(), text.begin() + std::min(at, text.size()), '\n')) + 1;
}

}  // namespace glyptane::importtext
