#pragma once
// Small text helpers shared by the STL and OBJ readers: walking lines, the first word of a line and
// numbers. Lines end at "\n" (a "\r" before it is dropped); blanks are spaces and tabs.
#include <cstdint>
#include <string_view>

namespace glyptane::importtext {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Cuts the next line off text (without its line end); false when text is used up.
inline bool nextLine(std::string_view& text, std::string_view& line) {
    if (text.empty()) return false;
    size_t end = text.find('\n');
    if (end == std::string_view::npos) {
        line = text;
        text = {};
    } else {
        line = text.substr(0, end);
        text.remove_prefix(end + 1);
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

inline std::string_view skipBlanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    return s.substr(i);
}

inline std::string_view trimmed(std::string_view s) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// When the line's first word (after blanks) is word, compared without case and followed by a blank or
// the line end, rest receives what follows it and the answer is true.
inline bool firstWordIs(std::string_view line, std::string_view word, std::string_view& rest) {
    line = skipBlanks(line);
    if (line.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    if (line.size() > word.size() && !isBlank(line[word.size()])) return false;
    rest = line.substr(word.size());
    return true;
}

// The next blank-separated token of s (empty when none), advancing s past it.
inline std::string_view nextToken(std::string_view& s) {
    s = skipBlanks(s);
    size_t end = 0;
    while (end < s.size() && !isBlank(s[end])) ++end;
    std::string_view token = s.substr(0, end);
    s.remove_prefix(end);
    return token;
}

// A whole token as a float (decimal or exponent notation, an optional leading sign; "nan" and "inf" are
// read as such and left for the caller to judge). False when the token is not entirely a number.
bool parseFloat(std::string_view token, float& out);

// The line count of text up to (not including) position at, plus one: the 1-based line number.
int64_t lineNumberAt(std::string_view text, size_t at);

}  // namespace glyptane::importtext
