#pragma once
// Regex: the small regular-expression engine of the keyword planner.
//
// The planner's patterns are fixed texts written for an ECMAScript-style engine: literals, ".", classes
// ("[0-9a-f]", "[^x]", "\d", "\w", "\s"), groups (capturing, "(?:...)"), look-ahead ("(?=...)",
// "(?!...)"), alternation, greedy and lazy quantifiers ("*", "+", "?", "{m}", "{m,}", "{m,n}", each
// with a trailing "?" for lazy), anchors "^" and "$" (start and end of the whole text) and word
// boundaries "\b", "\B". Word characters are ASCII letters, digits and "_"; "." matches any byte but a
// line feed or carriage return. Matching is on bytes and case-sensitive (the planner lower-cases first).
//
// A pattern compiles to a small instruction list run by a backtracking machine with an explicit stack
// and a visited set of (instruction, position) pairs, so a search costs at most instructions x text
// length steps, never recurses per character and never throws. A pattern that does not parse compiles
// to one that never matches (valid() says so); the planner's patterns are checked by its tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glyptane {

// The spans of one match: group 0 is the whole match, groups 1.. the capturing groups in the order of
// their opening parentheses. A group that took no part in the match has no span.
class RegexMatch {
public:
    RegexMatch() = default;
    explicit RegexMatch(std::vector<int> spans) : spans_(std::move(spans)) {}

    size_t groupCount() const { return spans_.size() / 2; }
    bool has(size_t group) const { return group < groupCount() && spans_[group * 2] >= 0 && spans_[group * 2 + 1] >= 0; }
    size_t begin(size_t group = 0) const { return has(group) ? size_t(spans_[group * 2]) : 0; }
    size_t end(size_t group = 0) const { return has(group) ? size_t(spans_[group * 2 + 1]) : 0; }
    // The group's text within the searched text, or "" when it took no part.
    std::string_view group(std::string_view text, size_t group) const {
        return has(group) ? text.substr(begin(group), end(group) - begin(group)) : std::string_view{};
    }

private:
    std::vector<int> spans_;
};

class Regex {
public:
    explicit Regex(std::string_view pattern);

    bool valid() const { return valid_; }
    size_t groupCount() const { return groups_; }

    // The leftmost match starting at or after from (assertions see the text before from).
    std::optional<RegexMatch> search(std::string_view text, size_t from = 0) const;
    bool test(std::string_view text) const { return search(text).has_value(); }
    // Every non-overlapping match replaced by the literal replacement text.
    std::string replaceAll(std::string_view text, std::string_view replacement) const;
    // Every non-overlapping match replaced by what the function returns for it.
    template <class F>
    std::string replaceAllWith(std::string_view text, F&& replacement) const {
        std::string out;
        size_t at = 0;
        size_t from = 0;
        while (from <= text.size()) {
            auto match = search(text, from);
            if (!match) break;
            out.append(text.substr(at, match->begin() - at));
            out += replacement(*match);
            at = match->end();
            from = match->end() > match->begin() ? match->end() : match->end() + 1;
            if (match->end() == match->begin() && match->end() < text.size()) {
                out.push_back(text[match->end()]);
                at = match->end() + 1;
            }
        }
        if (at < text.size()) out.append(text.substr(at));
        return out;
    }

    struct Instruction {
        enum class Op : uint8_t { byte, any, set, split, jump, save, match, lineStart, lineEnd, wordBoundary,
                                  notWordBoundary, lookAhead, negativeLookAhead };
        Op op = Op::match;
        uint8_t byte = 0;
        int x = 0;  // split: preferred branch; jump: target; save: slot; set: set index; look: body start
        int y = 0;  // split: other branch; look: the instruction after the body
    };
    struct ByteSet {
        uint64_t bits[4] = {0, 0, 0, 0};
        bool has(uint8_t c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
        void add(uint8_t c) { bits[c >> 6] |= uint64_t{1} << (c & 63); }
    };

private:
    bool run(std::string_view text, int startPc, size_t start, std::vector<int>* spans,
             std::vector<uint64_t>& visited, size_t depth) const;

    std::vector<Instruction> program_;
    std::vector<ByteSet> sets_;
    size_t groups_ = 0;  // capturing groups, not counting group 0
    bool valid_ = false;
};

}  // namespace glyptane
