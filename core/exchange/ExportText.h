#pragma once
// Character rules shared by the export writers' name handling: stepping through UTF-8 text by code
// point and the character classes the rules name. Text past the call boundary is valid UTF-8; a stray
// byte is still stepped over as one character (U+FFFD), so no input makes these loop or overrun.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace glyptane::exportText {

// The code point starting at text[i]; i moves past it.
char32_t next(std::string_view text, size_t& i);
void appendUtf8(std::string& out, char32_t c);

// Unicode White_Space: tab to carriage return, blank, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000.
bool isWhitespace(char32_t c);
// General category Cc: U+0000..U+001F and U+007F..U+009F.
bool isControl(char32_t c);

// The text without white space at either end.
std::string_view trimWhitespace(std::string_view text);
// Every white space character replaced by "_" (a multi-byte one by a single "_").
std::string whitespaceToUnderscore(std::string_view text);

}  // namespace glyptane::exportText
