// The planner's regular-expression engine: the constructs its patterns use, leftmost-first semantics,
// and the guarantees that matter for outside text (no throwing, no recursion per character).
#include <gtest/gtest.h>

#include <string>

#include "core/assistant/Regex.h"

namespace glyptane {
namespace {

std::string first(std::string_view pattern, std::string_view text, size_t group = 0) {
    Regex re(pattern);
    EXPECT_TRUE(re.valid()) << pattern;
    auto m = re.search(text);
    if (!m) return "<none>";
    if (!m->has(group)) return "<unset>";
    return std::string(m->group(text, group));
}

TEST(Regex, MatchesLikeAnECMAScriptEngine) {
    struct Case {
        const char* pattern;
        const char* text;
        size_t group;
        const char* expected;
    };
    const Case cases[] = {
        // literals, classes, escapes
        {"cube", "a red cube", 0, "cube"},
        {"#[0-9a-f]{6}(?:[0-9a-f]{2})?\\b", "paint it #ff8800 now", 0, "#ff8800"},
        {"#[0-9a-f]{6}(?:[0-9a-f]{2})?\\b", "#ff8800aa", 0, "#ff8800aa"},
        {"#[0-9a-f]{6}(?:[0-9a-f]{2})?\\b", "#ff8800a", 0, "<none>"},
        {"\\s*[;,]\\s*", "a cube ,  then", 0, " ,  "},
        {"[^a-z]+", "abc123def", 0, "123"},
        // word boundaries
        {"\\bon\\b", "onto a cone on it", 0, "on"},
        {"\\btall\\b", "a tallish tall cone", 0, "tall"},
        {"\\Bal\\B", "tall", 0, "al"},
        // greedy and lazy
        {"(.+?)\\s+from\\s+(.+)$", "cut a ball from the big cube", 1, "cut a ball"},
        {"(.+)\\s+from\\s+(.+)$", "a from b from c", 1, "a from b"},
        {"\\b(?:duplicate|copy)\\b.*?\\b(\\d+)\\b", "copy it 3 times 4", 1, "3"},
        {"a{2,3}", "aaaa", 0, "aaa"},
        {"a{2,3}?", "aaaa", 0, "aa"},
        {"x{2}", "xxx", 0, "xx"},
        {"a{2,}", "aaaaa", 0, "aaaaa"},
        // alternation is ordered, not longest
        {"on top(?: of)?|onto|on", "onto", 0, "onto"},
        {"on|on top of", "on top of", 0, "on"},
        // look-ahead
        {"\\b(\\d+(?:\\.\\d+)?)\\b(?!\\s*(?:degrees?|times))", "turn 90 degrees 3 times 5", 1, "5"},
        {"(\\d+)\\s*(in(?=\\s*(?:x|by|tall|$|,)))", "2 in tall", 2, "in"},
        {"(\\d+)\\s*(in(?=\\s*(?:x|by|tall|$|,)))", "2 in the box", 0, "<none>"},
        {"(\\d+)\\s*(in(?=\\s*(?:x|by|tall|$|,)))", "a 2in", 1, "2"},
        {"\\s+with\\s+(?!\\d|(?:a |an )?(?:radius|size)\\b)", "a cube with a radius of 4", 0, "<none>"},
        {"\\s+with\\s+(?!\\d|(?:a |an )?(?:radius|size)\\b)", "a mug with a handle", 0, " with "},
        {"\\b(\\d+)\\s+((?:(?!mm\\b)[a-z]+\\s+){0,2}?)(?:cubes?)\\b", "3 big red cubes", 2, "big red "},
        {"\\b(\\d+)\\s+((?:(?!mm\\b)[a-z]+\\s+){0,2}?)(?:cubes?)\\b", "30 mm cubes", 0, "<none>"},
        // anchors
        {"^(?:and|so)\\s+", "so and then", 0, "so "},
        {"\\b(?:that|this)\\s*$", "move that", 0, "that"},
        {"\\b(\\d+(?:\\.\\d+)?)\\s*$", "move it up 12.5", 1, "12.5"},
        // groups that take no part
        {"(a)|(b)", "b", 1, "<unset>"},
        {"(a)|(b)", "b", 2, "b"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so the streamed pattern and text are what
    // identify the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(first(c.pattern, c.text, c.group), c.expected) << c.pattern << " on \"" << c.text << "\"";
}

TEST(Regex, SearchesFromAnOffsetSeeingTheTextBefore) {
    Regex re("\\bcube\\b");
    auto m = re.search("cubes cube", 1);
    ASSERT_TRUE(m);
    // The position counts from the start of the whole text, not from the search offset: "cubes "
    // is six characters long.
    EXPECT_EQ(m->begin(), 6u);
    // An offset of 1 does not make "b" the start of the text, so ^ still fails there.
    EXPECT_FALSE(Regex("^b").search("ab", 1));
}

TEST(Regex, ReplacesEveryMatchIncludingEmptyOnes) {
    EXPECT_EQ(Regex("\\s+").replaceAll("a   red \t cube", " "), "a red cube");
    // The pattern matches emptily at positions 0, 1, 2 and 3, giving four dashes around the three
    // letters, which are kept.
    EXPECT_EQ(Regex("x*").replaceAll("abc", "-"), "-a-b-c-");
    EXPECT_EQ(Regex("\\b(\\d+) and a half\\b").replaceAllWith("2 and a half inches",
                                                              [](const RegexMatch&) { return std::string("2.5"); }),
              "2.5 inches");
}

TEST(Regex, BadPatternsNeverMatchAndNeverThrow) {
    for (const char* bad : {"(", ")", "[a-", "a**", "\\", "(?<x>a)", "a{3,2}", "\\q", "(?=a)*", "[z-a]"}) {
        Regex re(bad);
        EXPECT_FALSE(re.valid()) << bad;
        // The text holds pieces such as "(a)", "[a-]" and a backslash, so an engine that fell back
        // to reading a bad pattern literally could find something here.
        EXPECT_FALSE(re.search("anything (a) [a-] \\"));
    }
}

TEST(Regex, LongTextsAndNestedQuantifiersStayLinear) {
    // the classic catastrophic pattern: with the visited set it is instructions x length steps
    std::string text(20000, 'a');
    EXPECT_FALSE(Regex("(a*)*b").search(text));
    // The lazy group has to grow over all 20,000 letters before " from " fits, which exercises a
    // long match as well as the long failure above.
    EXPECT_TRUE(Regex("(.+?)\\s+from\\s+(.+)$").search(text + " from " + text));
    // deep nesting in a pattern is refused rather than followed down the stack
    std::string deep(200, '(');
    deep += "a";
    deep += std::string(200, ')');
    // The parentheses balance, so depth alone is the reason for refusal.
    EXPECT_FALSE(Regex(deep).valid());
}

}  // namespace
}  // namespace glyptane
