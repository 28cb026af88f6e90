/*
 * Reads plain English with regular expressions and hands back small typed facts: clauses, a shape,
 * sizes, modifiers, a relation, a rotation. The patterns expect lower case, digits and
 * millimetres, so normalize has to run on the request first; splitClauses then cuts the result,
 * and cleanClause strips a clause down to its content. The readers after that look for their own
 * words in such a clause and leave the text unchanged; parseSizes also draws on the ShapeHit that
 * findShape produces. The state they share is the cache of compiled patterns behind pattern().
 */
#include "core/assistant/KeywordText.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <memory>
#include <unordered_map>

#include "core/assistant/ColorNames.h"

namespace glyptane::keyword {

namespace {

// Has exactly one capturing group, the fraction being non-capturing, so a pattern that joins three
// copies finds its numbers in groups 1, 2 and 3.
constexpr std::string_view kNumber = "(\\d+(?:\\.\\d+)?)";
// A word added here also needs its singular in the table of findShape, or the hit keeps the
// default kind. The list has no group of its own, so a user must wrap it in (?:...) to hold the
// alternatives together.
constexpr std::string_view kShapes =
    "cubes?|box(?:es)?|blocks?|spheres?|balls?|orbs?|cylinders?|tubes?|cans?|cones?|pyramids?|torus(?:es)?|tori|"
    "donuts?|doughnuts?|rings?|planes?|floors?|slabs?|blobs?|monkeys?|mascots?|plates?|discs?|disks?|coins?|"
    "pillars?|columns?|poles?";

// Bytes outside ASCII do not count as word bytes, so an accented letter in UTF-8 ends a word.
bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Both ends of the text count as non-word, so a word at the very start or end still has its
// boundary; at may equal text.size().
bool boundaryAt(std::string_view text, size_t at) {
    bool before = at > 0 && isWordByte(text[at - 1]);
    bool after = at < text.size() && isWordByte(text[at]);
    return before != after;
}

// Changes ASCII letters only and keeps the byte length, so UTF-8 sequences pass through intact
// whatever the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// A number as plans write it: rounded to one decimal, whole values without decimals.
std::string millimetreText(double value) { return numberText(value); }

}  // namespace

// Compiles a pattern on first use and keeps it under its text. Entries are not removed, so the
// returned reference stays valid, but every distinct text adds one: pass patterns from a fixed
// set, not ones built from the request.
const Regex& pattern(std::string_view text) {
    static std::unordered_map<std::string, std::unique_ptr<Regex>> cache;
    auto it = cache.find(std::string(text));
    if (it != cache.end()) return *it->second;
    auto [inserted, _] = cache.emplace(std::string(text), std::make_unique<Regex>(text));
    return *inserted->second;
}

std::optional<RegexMatch> search(std::string_view p, std::string_view text, size_t from) {
    return pattern(p).search(text, from);
}

bool matches(std::string_view p, std::string_view text) { return pattern(p).test(text); }

// Compares the word literally, so names holding regex characters need no escaping and add nothing
// to the pattern cache. In "bored red" the "red" at 2 fails the boundary test and the search goes
// on to return 6.
std::optional<size_t> findWholeWord(std::string_view text, std::string_view word, size_t from) {
    if (word.empty()) return std::nullopt;
    for (size_t at = text.find(word, from); at != std::string_view::npos; at = text.find(word, at + 1)) {
        // "\bword\b": a boundary must hold where the word starts and where it ends
        if (boundaryAt(text, at) && boundaryAt(text, at + word.size())) return at;
    }
    return std::nullopt;
}

std::string trimmed(std::string_view t) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    return std::string(t);
}

std::optional<double> parseNumber(std::string_view t) {
    double value = 0;
    auto result = fast_float::from_chars(t.data(), t.data() + t.size(), value);
    // The whole text must be the number, so "5mm" is refused. The isfinite test is needed because
    // from_chars also accepts words such as "inf" and "nan".
    if (result.ec != std::errc() || result.ptr != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string titleCase(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        if (start && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        // A blank, hyphen or tab starts a new word but an apostrophe does not: "navy-blue cat's
        // bowl" becomes "Navy-Blue Cat's Bowl". Capitals already present stay.
        start = c == ' ' || c == '-' || c == '\t';
    }
    return out;
}

// --- normalisation ---

namespace {

std::optional<int> smallNumberWord(std::string_view w) {
    static constexpr std::string_view words[] = {"zero",    "one",     "two",       "three",    "four",
                                                 "five",    "six",     "seven",     "eight",    "nine",
                                                 "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                                 "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    for (int i = 0; i < 20; ++i)
        if (words[i] == w) return i;
    return std::nullopt;
}

std::optional<int> tensWord(std::string_view w) {
    static constexpr std::string_view words[] = {"twenty", "thirty",  "forty",  "fifty",
                                                 "sixty",  "seventy", "eighty", "ninety"};
    // The table starts at twenty, hence the shift by two: "forty" has index 2 and gives 40.
    for (int i = 0; i < 8; ++i)
        if (words[i] == w) return (i + 2) * 10;
    return std::nullopt;
}

struct Token {
    std::string text;
    bool word = false;  // a run of letters, digits, "." and "'"
};

// Cuts the text into alternating word and separator tokens without dropping a byte, so joining the
// tokens gives the input back. numberWordsToDigits relies on this to copy what it does not change.
std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // a word is a run of word characters and apostrophes; a decimal point between digits stays inside
    auto inWord = [&](size_t k) {
        char c = text[k];
        if (isWordByte(c) || c == '\'') return true;
        return c == '.' && k > 0 && k + 1 < text.size() && isDigit(text[k - 1]) && isDigit(text[k + 1]);
    };
    size_t i = 0;
    while (i < text.size()) {
        size_t j = i;
        // The kind of the first byte decides the run, so the run holds at least that byte and the
        // outer loop moves forward.
        bool word = inWord(i);
        while (j < text.size() && inWord(j) == word) ++j;
        tokens.push_back({std::string(text.substr(i, j - i)), word});
        i = j;
    }
    return tokens;
}

// Words before "one" that make it a pronoun ("that one", "the last one"), not the number 1.
bool oneIsPronoun(const std::string& previous) {
    for (std::string_view w : {"this", "that", "last", "previous", "another", "the", "which", "each", "every", "no"})
        if (previous == w) return true;
    return false;
}

// Walks the tokens and replaces a number phrase by its digits, skipping the tokens it used up:
// "twenty five" becomes "25" and "two hundred" becomes "200". Everything else is copied as it
// stands.
std::string numberWordsToDigits(std::string_view text) {
    std::vector<Token> tokens = tokenize(text);
    // the word tokens with their index, to look at neighbours across single separators
    std::string out;
    std::string previousWord;
    for (size_t i = 0; i < tokens.size(); ++i) {
        Token& t = tokens[i];
        if (!t.word) {
            out += t.text;
            continue;
        }
        // the next word token, when only blanks stand between
        auto nextWord = [&](size_t k) -> Token* {
            // Word and separator tokens alternate, so the next word sits two places on. A comma or
            // hyphen between them breaks the phrase.
            if (k + 2 < tokens.size() && !tokens[k + 1].word &&
                tokens[k + 1].text.find_first_not_of(' ') == std::string::npos)
                return &tokens[k + 2];
            return nullptr;
        };
        std::optional<double> value;
        // Index of the last token that belongs to the number; it moves on by two for each further
        // word taken in.
        size_t last = i;
        if (auto small = smallNumberWord(t.text)) {
            if (!(t.text == "one" && oneIsPronoun(previousWord))) value = *small;
        } else if (auto tens = tensWord(t.text)) {
            value = *tens;
            if (Token* n = nextWord(i)) {
                auto unit = smallNumberWord(n->text);
                // Only one to nine may follow a tens word, so "twenty twelve" stays two numbers,
                // "20 12".
                if (unit && *unit > 0 && *unit < 10) {
                    value = *value + *unit;
                    last = i + 2;
                }
            }
        } else if (auto digits = parseNumber(t.text)) {
            // Digits are taken up only for a following "hundred", as in "3 hundred"; otherwise
            // they are copied unchanged, without a trip through numberText and its rounding.
            if (Token* n = nextWord(i); n && n->text == "hundred") value = *digits;
        }
        if (value) {
            if (Token* n = nextWord(last); n && n->text == "hundred") {
                value = *value * 100;
                last += 2;
            }
            out += numberText(*value);
            // Keeps the original word, not the digits, since oneIsPronoun compares words.
            previousWord = tokens[last].text;
            i = last;
            continue;
        }
        out += t.text;
        previousWord = t.text;
    }
    return out;
}

}  // namespace

// Brings a request into the form the other functions expect. "Two 5 cm cubes" goes to "two 5 cm
// cubes", then "2 5 cm cubes", then "2 50 mm cubes".
std::string normalize(std::string_view request) {
    std::string text = lower(request);
    text = pattern("\\b(?:a couple of|a pair of|couple of)\\b").replaceAll(text, "2");
    text = pattern("\\ba dozen\\b").replaceAll(text, "12");
    // Must come before numberWordsToDigits, which joins "hundred" to a number in front of it and
    // does not see "a" as one.
    text = pattern("\\b(?:a|one) hundred\\b").replaceAll(text, "100");
    // Also has to precede numberWordsToDigits: that would turn "one" into 1 by itself, after the
    // rule for "1 and a half" has already run.
    text = pattern("\\bone and a half\\b").replaceAll(text, "1.5");
    {
        const Regex& re = pattern("\\b(\\d+) and a half\\b");
        // The match holds positions in text, which keeps its old content until the finished result
        // is assigned.
        text = re.replaceAllWith(text, [&](const RegexMatch& m) { return std::string(m.group(text, 1)) + ".5"; });
    }
    {
        const Regex& re = pattern("\\b(?:a )?half (?:a |an )(centimet(?:er|re)|cm|inch|met(?:er|re))\\b");
        text = re.replaceAllWith(text, [&](const RegexMatch& m) { return "0.5 " + std::string(m.group(text, 1)); });
    }
    text = numberWordsToDigits(text);
    // units, each number followed by one of them rewritten as millimetres; the unit must end a word
    static constexpr std::pair<std::string_view, double> units[] = {
        {"(millimet(?:er|re)s?|mils?|mm)", 1},
        {"(centimet(?:er|re)s?|cms?)", 10},
        {"(inch(?:es)?|in(?=\\s*(?:x|by|tall|high|wide|deep|long|thick|across|$|,)))", 25.4},
        {"(feet|foot|ft)", 304.8},
        {"(met(?:er|re)s?|m)", 1000},
    };
    // Later passes see the "mm" written by earlier ones but do not convert it again, because the
    // metre pattern wants the word to end after one "m". "2 in tall" becomes "50.8 mm tall", while
    // "in" before other words, as in "3 in the middle", is left alone.
    for (const auto& [unit, factor] : units) {
        const std::string p = std::string(kNumber) + "\\s*" + std::string(unit) + "\\b";
        const Regex& re = pattern(p);
        const double f = factor;
        text = re.replaceAllWith(text, [&](const RegexMatch& m) {
            auto v = parseNumber(m.group(text, 1));
            return millimetreText(v.value_or(0) * f) + " mm";
        });
    }
    return text;
}

// Turns the separators into bars and then cuts at the bars, so a bar typed in the request cuts
// too. Expects normalised text, since the patterns look for lower case and digits.
std::vector<std::string> splitClauses(std::string_view input) {
    std::string text(input);
    // An "and" cuts only before a word that can open a new clause or before a count with a shape.
    // "a cube and 3 red balls" is cut, "a red and blue cube" is not. The lookahead leaves that
    // next word in place for the new clause.
    static const std::string andSplit =
        "\\s+and\\s+(?=(?:a|an|the|some|another|it|its|make|paint|colou?r|move|rotate|turn|spin|put|place|add|"
        "delete|remove|scale|mirror|smooth|cut|merge|combine|join|rename|call|then|give|create|build|shrink|grow|"
        "double|duplicate|copy|drill|stack|\\d+\\s+(?:\\w+\\s+)?(?:" +
        std::string(kShapes) + "))\\b)";
    // A "with" before a digit or a dimension stays, so "a cylinder with radius 10" and "a hollow
    // box with 3 mm walls" keep their sizes in the same clause; "a box with a red ball" is cut in
    // two.
    for (const std::string& p : {std::string("\\s*[;,]\\s*(?:and\\s+)?(?:then\\s+)?"), std::string("\\s+(?:and\\s+)?then\\s+"),
                                 std::string("\\s+with\\s+(?!\\d|(?:a |an )?(?:radius|diameter|height|width|depth|"
                                             "thickness|size)\\b)"),
                                 andSplit})
        text = pattern(p).replaceAll(text, " | ");
    std::vector<std::string> clauses;
    size_t start = 0;
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) bar = text.size();
        std::string piece = trimmed(std::string_view(text).substr(start, bar - start));
        // Separators side by side or at an end leave blank pieces, which are dropped.
        if (!piece.empty()) clauses.push_back(piece);
        start = bar + 1;
    }
    return clauses;
}

// Returns the clause without polite and filler words, or nothing if no content is left.
std::optional<std::string> cleanClause(std::string_view input) {
    std::string text = trimmed(input);
    const Regex& filler = pattern(
        "^(?:and|also|please|now|next|finally|ok|okay|so|um|uh|er|then|hey|oh|well|just|lastly|first|firstly|"
        "after that|and also|can you|could you|would you|will you|can i|i want|i would like|i'd like|id like|"
        "i need|lets|let us|let me|let|give me|show me|make me|build me|i want to see|how about|what about)\\s+");
    // Fillers can pile up, so they come off the front one by one: "ok please make me a red mug"
    // loses "ok", "please" and "make me" and ends as "a red mug".
    while (true) {
        auto m = filler.search(text);
        if (!m || m->end() == 0) break;
        text.erase(0, m->end());
    }
    text = pattern("\\b(?:please|for me|thanks|thank you|if you can|if possible)\\b").replaceAll(text, "");
    // Removing words leaves double blanks, and phrases searched for later, such as "on top of",
    // are written with single ones.
    text = pattern("\\s+").replaceAll(text, " ");
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    if (matches("^(?:and|also|please|thanks|thank you|ok|okay|so|um|uh|er|hmm|yes|no|cool|nice|great|done|"
                "that's it|thats it|and then|a|an|the)$",
                text))
        return std::nullopt;
    return text;
}

// --- shapes ---

std::optional<ShapeHit> findShape(std::string_view text) {
    // Takes the leftmost shape word; begin and end are positions in the text passed in.
    auto m = search("\\b(?:" + std::string(kShapes) + ")\\b", text);
    if (!m) return std::nullopt;
    ShapeHit hit;
    hit.begin = m->begin();
    hit.end = m->end();
    std::string word(m->group(text, 0));
    // The irregular plurals go first, because cutting the final "s" from "toruses" would give a
    // word the table lacks. "boxes" loses two letters, and "torus" is kept whole although it ends
    // in "s".
    if (word == "tori" || word == "toruses") {
        hit.isPlural = true;
        word = "torus";
    } else if (word.size() > 3 && word.compare(word.size() - 3, 3, "xes") == 0) {
        hit.isPlural = true;
        word.resize(word.size() - 2);
    } else if (word != "torus" && word.back() == 's') {
        hit.isPlural = true;
        word.pop_back();
    }
    hit.word = word;
    struct Entry {
        std::string_view word;
        ShapeKind kind;
        std::optional<double> width, height;
    };
    // Keys are singular. Sizes are millimetres for shapes whose name implies proportions; an empty
    // width falls back to 20 in parseSizes, and an empty height stays open.
    static const Entry entries[] = {
        {"cube", ShapeKind::cube, {}, {}},         {"box", ShapeKind::cube, {}, {}},
        {"block", ShapeKind::cube, {}, {}},        {"sphere", ShapeKind::sphere, {}, {}},
        {"ball", ShapeKind::sphere, {}, {}},       {"orb", ShapeKind::sphere, {}, {}},
        {"cylinder", ShapeKind::cylinder, {}, {}}, {"tube", ShapeKind::cylinder, {}, {}},
        {"can", ShapeKind::cylinder, {}, {}},      {"pillar", ShapeKind::cylinder, 10, 60},
        {"column", ShapeKind::cylinder, 10, 60},   {"pole", ShapeKind::cylinder, 10, 60},
        {"plate", ShapeKind::cylinder, 60, 3},     {"disc", ShapeKind::cylinder, 60, 3},
        {"disk", ShapeKind::cylinder, 60, 3},      {"coin", ShapeKind::cylinder, 20, 2},
        {"cone", ShapeKind::cone, {}, {}},         {"pyramid", ShapeKind::cone, {}, {}},
        {"torus", ShapeKind::torus, {}, {}},       {"donut", ShapeKind::torus, {}, {}},
        {"doughnut", ShapeKind::torus, {}, {}},    {"ring", ShapeKind::torus, {}, {}},
        {"plane", ShapeKind::plane, {}, {}},       {"slab", ShapeKind::plane, {}, {}},
        {"floor", ShapeKind::plane, 200, {}},      {"blob", ShapeKind::blob, {}, {}},
        {"monkey", ShapeKind::blob, {}, {}},       {"mascot", ShapeKind::blob, {}, {}},
    };
    for (const Entry& e : entries) {
        if (e.word == word) {
            hit.kind = e.kind;
            hit.width = e.width;
            hit.height = e.height;
            break;
        }
    }
    // the words before the shape word decide whether it names an existing object
    bool fresh = false, reference = false;
    std::string_view before = text.substr(0, hit.begin);
    size_t i = 0;
    while (i < before.size()) {
        while (i < before.size() && before[i] == ' ') ++i;
        size_t j = i;
        while (j < before.size() && before[j] != ' ') ++j;
        std::string_view w = before.substr(i, j - i);
        i = j;
        if (w.empty()) continue;
        for (std::string_view f : {"a", "an", "another", "some", "new", "add", "create", "build", "draw"})
            if (w == f) fresh = true;
        // Tests whether there is a number, not its value, so a count marks new objects: "make 3
        // cubes" does not refer to existing ones.
        if (parseNumber(w)) fresh = true;
        for (std::string_view r : {"the", "that", "this", "my", "its", "your", "those", "these", "existing"})
            if (w == r) reference = true;
    }
    // With no deciding word in front, an opening verb that acts on something existing settles it:
    // "paint cube red" is a reference, "red cube" is not.
    if (!fresh && !reference)
        reference = matches("^(?:make|paint|colou?r|turn|move|rotate|spin|scale|put|place|set|shrink|grow|smooth|"
                            "mirror|hollow|duplicate|copy|flip|raise|lower|lift|push|slide|nudge|stack)\\b",
                            text);
    hit.isReference = !fresh && reference;
    return hit;
}

// --- sizes ---

std::optional<double> sizeWordFactor(std::string_view text) {
    // The groups are tried in order and the first hit wins, wherever it stands in the text: "a big
    // tiny cube" gives 0.4.
    if (matches("\\b(tiny|teeny|mini)\\b", text)) return 0.4;
    if (matches("\\b(small|little)\\b", text)) return 0.6;
    if (matches("\\b(huge|giant|massive|enormous|gigantic)\\b", text)) return 2.5;
    if (matches("\\b(big|large)\\b", text)) return 1.5;
    return std::nullopt;
}

// Explicit measurements come first, then a number with a bare unit or none, then defaults.
// withDefaults allows the fallback sizes and words such as "tall"; bareNumbers lets a number
// without a unit count as the width.
SizeTriple parseSizes(std::string_view text, ShapeKind kind, const ShapeHit* hit, bool withDefaults, bool bareNumbers) {
    SizeTriple s;
    const std::string n(kNumber);
    const std::string mm = "(?:\\s*mm)?";
    auto number = [&](const std::optional<RegexMatch>& m, size_t group) { return parseNumber(m->group(text, group)); };
    // The order of the patterns decides, not their place in the text, and the number must be group
    // 1.
    auto firstOf = [&](std::initializer_list<std::string> patterns) -> std::optional<double> {
        for (const std::string& p : patterns)
            if (auto m = search(p, text)) return number(m, 1);
        return std::nullopt;
    };
    // Three numbers are tried before two, since the pair pattern would also match the first two of
    // "40 x 20 x 10". That example gives width 40, depth 20, height 10.
    if (auto m = search(n + mm + "\\s*(?:x|by)\\s*" + n + mm + "\\s*(?:x|by)\\s*" + n + mm, text)) {
        s.width = number(m, 1);
        s.depth = number(m, 2);
        s.height = number(m, 3);
    } else if (auto m2 = search(n + mm + "\\s*(?:x|by)\\s*" + n + mm, text)) {
        s.width = number(m2, 1);
        // Two numbers mean the footprint for a cube or plane, but width and height for the rest: a
        // cylinder of "30 x 80" is 30 wide and 80 high.
        if (kind == ShapeKind::cube || kind == ShapeKind::plane) s.depth = number(m2, 2);
        else s.height = number(m2, 2);
    } else {
        if (auto radius = firstOf({"\\bradius(?: of)?\\s*" + n + mm, n + mm + "\\s*radius\\b"})) {
            // The width is the full extent, so "radius 15" gives 30.
            s.width = *radius * 2;
        } else {
            s.width = firstOf({"\\b(?:diameter|across)(?: of)?\\s*" + n + mm,
                               n + mm + "\\s*(?:diameter|across|wide|in diameter|width)\\b",
                               "\\bwidth(?: of)?\\s*" + n + mm});
        }
        s.height = firstOf({n + mm + "\\s*(?:tall|high|height|in height)\\b", "\\b(?:height|tall)(?: of)?\\s*" + n + mm});
        s.depth = firstOf({n + mm + "\\s*(?:deep|long|depth|in depth|length)\\b", "\\b(?:depth|length)(?: of)?\\s*" + n + mm});
        // For these flat or round shapes a thickness is the height and replaces one read just
        // above.
        if (kind == ShapeKind::cylinder || kind == ShapeKind::torus || kind == ShapeKind::plane)
            if (auto thick = firstOf({n + mm + "\\s*(?:thick|thickness)\\b"})) s.height = thick;
    }
    if (!s.width) {
        s.width = firstOf({n + "\\s*mm\\b"});
        if (!s.width && !s.height && !s.depth && bareNumbers) {
            // Numbers that are angles, counts or percentages are passed over. The word boundary
            // after the number stops "45 degrees" from matching as a mere 4.
            if (auto bare = firstOf({"\\b" + n + "\\b(?!\\s*(?:degrees?|times|copies|of them|percent))"}))
                if (*bare > 0 && *bare <= 5000) s.width = bare;
        }
    }
    // Size words scale the defaults and have no effect once a measurement was found. "a big coin"
    // takes 20 by 2 times 1.5, so 30 wide and 3 high.
    if (!s.any() && withDefaults) {
        const double factor = sizeWordFactor(text).value_or(1);
        s.width = (hit && hit->width ? *hit->width : 20) * factor;
        if (hit && hit->height) s.height = *hit->height * factor;
        if (hit && hit->depth) s.depth = *hit->depth * factor;
    }
    if (!s.height && kind != ShapeKind::sphere && kind != ShapeKind::plane && withDefaults) {
        // The fallback covers a clause that gave only another measurement, such as "depth 30". "a
        // tall box" comes out 20 wide and 40 high, a flat one 4 high, with 1 as the lower limit. A
        // pillar already has its height here and keeps it.
        const double w = s.width.value_or(20);
        if (matches("\\b(tall|high)\\b", text)) s.height = 2 * w;
        else if (matches("\\b(flat|thin)\\b", text)) s.height = std::max(w / 5, 1.0);
        else if (matches("\\bshort\\b", text)) s.height = w / 2;
    }
    return s;
}

// --- modifications ---

Mods readMods(std::string_view text) {
    Mods mods;
    if (matches("\\b(smooth|smoother|smoothed|round|rounded|soft|softer|subdivide|subdivided|curvy|blobby)\\b", text))
        mods.subdivision = matches("\\b(very|super|really) (smooth|round)", text) ? 3 : 2;
    // The wall is 2 mm unless the clause states it, and a stated thickness counts only together
    // with one of these words.
    if (matches("\\b(hollow|hollowed|shell|empty inside|solidify)\\b", text)) {
        mods.solidify = 2;
        for (std::string_view p : {"(\\d+(?:\\.\\d+)?)\\s*mm\\s*(?:thick\\s*)?(?:walls?|shell)",
                                   "walls?\\s*(?:of\\s*)?(\\d+(?:\\.\\d+)?)\\s*mm"}) {
            if (auto m = search(p, text)) {
                if (auto v = parseNumber(m->group(text, 1))) mods.solidify = *v;
                break;
            }
        }
    }
    mods.mirror = matches("\\b(mirror|mirrored|symmetric|symmetrical)\\b", text);
    mods.stacked = matches("\\b(stack|stacks|stacked|pile|piled|on top of each other|tower)\\b", text);
    for (std::string_view p : {"\\b(?:array|stack|stacks|pile|row|line|column)\\s+of\\s+(\\d+)\\b",
                               "\\b(\\d+)\\s+(?:copies|of them|times over)\\b"}) {
        if (auto m = search(p, text)) {
            // The range is checked before the cast; a count outside 2 to 50 leaves arrayCount
            // unset, and the second pattern is not tried after a match.
            if (auto v = parseNumber(m->group(text, 1)); v && *v >= 2 && *v <= 50) mods.arrayCount = int64_t(*v);
            break;
        }
    }
    // The measured form must be tested first, because "30 mm in the air" also contains "in the
    // air", which alone means 20.
    if (auto m = search("(\\d+(?:\\.\\d+)?)\\s*mm\\s*(?:off the ground|above the ground|up in the air|in the air|high up)", text))
        mods.elevation = parseNumber(m->group(text, 1));
    else if (matches("\\b(floating|in the air|hovering)\\b", text))
        mods.elevation = 20;
    if (auto m = search("#[0-9a-f]{6}(?:[0-9a-f]{2})?\\b", text)) {
        mods.color = std::string(m->group(text, 0));
        mods.colorWord = mods.color;
    } else {
        // The colour named earliest in the clause wins, whatever its place in the table. color
        // gets the table's name and colorWord the lower-case wording found in the clause.
        std::optional<size_t> best;
        for (const NamedColor& c : colorNames()) {
            auto consider = [&](std::string_view word) {
                auto at = findWholeWord(text, lower(word));
                if (at && (!best || *at < *best)) {
                    best = at;
                    mods.color = std::string(c.name);
                    mods.colorWord = lower(word);
                } else if (at && best && *at == *best && mods.color == std::string(c.name) &&
                           word.size() > mods.colorWord->size()) {
                    mods.colorWord = lower(word);  // "navy blue" rather than "navy"
                }
            };
            consider(c.name);
            for (std::string_view alias : c.aliases) consider(alias);
        }
    }
    // Metal is tested before gloss, so "polished steel" is metal.
    if (matches("\\b(metal|metallic|chrome|gold|golden|silver|steel|shiny metal)\\b", text)) mods.finish = SurfaceFinish::metal;
    else if (matches("\\b(shiny|glossy|polished|gloss|glassy|plastic)\\b", text)) mods.finish = SurfaceFinish::glossy;
    else if (matches("\\b(matte|matt|dull)\\b", text)) mods.finish = SurfaceFinish::matte;
    return mods;
}

// --- relations ---

RelationSplit splitRelation(std::string_view clause) {
    // Cuts a clause at its relation phrase: "a ball on the left of the cube" gives main "a ball",
    // phrase "on the left of" and ref "the cube". Without a phrase, main holds the whole clause.
    std::string text(clause);
    // protected phrases keep their "on" to themselves: their blanks become word characters for the search
    std::string searched = text;
    {
        const Regex& protectedPhrases = pattern("\\bon (?:its|it's|the) side\\b|\\bupside down\\b|\\bturn on\\b");
        size_t from = 0;
        while (from <= searched.size()) {
            auto m = protectedPhrases.search(searched, from);
            if (!m) break;
            // One byte replaces one byte, so positions found in searched are also valid in text,
            // from which the parts are cut with their blanks intact.
            for (size_t i = m->begin(); i < m->end(); ++i)
                if (searched[i] == ' ') searched[i] = '_';
            from = m->end() > m->begin() ? m->end() : m->end() + 1;
        }
    }
    // Within an entry longer phrases stand before their beginnings; with "on" ahead of "on top
    // of", the words "top of" would end up in ref.
    static const std::pair<SpatialRelation, std::string_view> relations[] = {
        {SpatialRelation::onTopOf, "on top(?: of)?|onto|on to|on|above|over|atop"},
        {SpatialRelation::leftOf, "(?:to the |on the )?left(?: side)? of"},
        {SpatialRelation::rightOf, "(?:to the |on the )?right(?: side)? of|next to|beside|alongside"},
        {SpatialRelation::inFrontOf, "in front of"},
        {SpatialRelation::behind, "behind|in back of|at the back of"},
        {SpatialRelation::inside, "inside(?: of)?|within|into|in the middle of"},
        {SpatialRelation::centeredOn, "centred on|centered on|in the centre of|in the center of"},
    };
    RelationSplit split;
    std::optional<RegexMatch> best;
    for (const auto& [relation, phrases] : relations) {
        auto m = search("\\b(?:" + std::string(phrases) + ")\\b", searched);
        if (!m) continue;
        // The earliest phrase wins, and the longer one on a tie. "on" and "on the left of" start
        // at the same place, so the length is what selects leftOf.
        if (!best || m->begin() < best->begin() ||
            (m->begin() == best->begin() && m->end() - m->begin() > best->end() - best->begin())) {
            best = m;
            split.relation = relation;
        }
    }
    if (!best) {
        split.main = trimmed(text);
        return split;
    }
    // Either part can be empty: "on the box" has no main and "put it on" has no ref.
    split.main = trimmed(std::string_view(text).substr(0, best->begin()));
    split.ref = trimmed(std::string_view(text).substr(best->end()));
    split.phrase = std::string(std::string_view(text).substr(best->begin(), best->end() - best->begin()));
    return split;
}

// --- rotation ---

std::optional<Rotation> rotationIntent(std::string_view clause, bool newObject) {
    // The fixed poses need no verb and no angle, and they win over any angle in the clause. Axis 0
    // is x, 1 is y and 2 is z.
    if (matches("\\bupside down\\b", clause)) return Rotation{180, 0};
    if (matches("\\bon (?:its|it's|the) side\\b", clause)) return Rotation{90, 0};
    const bool verb = matches("\\b(rotate|rotated|turn|turned|spin|spun|twist|twisted|tilt|tilted)\\b", clause);
    std::optional<double> angle;
    // An angle without a turning verb counts only for a new object, as in "a cube at 30 degrees".
    if (auto m = search("(-?\\d+(?:\\.\\d+)?)\\s*(?:degrees?|deg)\\b", clause); m && (verb || newObject))
        angle = parseNumber(m->group(clause, 1));
    if (!angle) {
        if (!verb) return std::nullopt;
        if (matches("\\bhalf (?:a )?turn\\b|\\baround\\b(?! the)", clause)) {
            angle = 180;
        } else if (matches("\\bquarter (?:turn|way)\\b", clause)) {
            angle = 90;
        } else {
            // A verb without an angle means 45 degrees, unless a plain number above 0 and up to
            // 360 follows the pattern: "rotate it by 30" gives 30.
            angle = 45;
            if (auto m = search("\\b(?:by\\s+)?(\\d+(?:\\.\\d+)?)\\b", clause))
                if (auto v = parseNumber(m->group(clause, 1)); v && *v > 0 && *v <= 360) angle = v;
        }
    }
    // Clockwise is negative. Taking the absolute value first keeps "-90 degrees clockwise" at -90
    // instead of flipping it, and the second test is needed because "counter clockwise" contains
    // the word too.
    if (matches("\\bclockwise\\b", clause) && !matches("\\b(?:counter|anti) ?clockwise\\b", clause))
        angle = -std::fabs(*angle);
    // The z axis applies unless x or y is named.
    Rotation r{*angle, 2};
    if (matches("\\b(?:x axis|around x|about x|on x)\\b", clause)) r.axis = 0;
    else if (matches("\\b(?:y axis|around y|about y|on y)\\b", clause)) r.axis = 1;
    return r;
}

}  // namespace glyptane::keyword
