#pragma once
// KeywordText: the text processing of the keyword planner: normalising a request (lower case, number
// words, units in millimetres), splitting it into clauses and cleaning them, and the recognisers of
// shape words, sizes, relations, colours, finishes and modifications. Every pattern is compiled once,
// on first use, and kept for the life of the process.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/BuildPlan.h"
#include "core/assistant/Regex.h"

namespace glyptane::keyword {

// The leftmost match of the pattern, compiled once and cached by its text.
const Regex& pattern(std::string_view text);
std::optional<RegexMatch> search(std::string_view patternText, std::string_view text, size_t from = 0);
bool matches(std::string_view patternText, std::string_view text);

// Whether word occurs in text as a whole word (a word boundary before and after it, as "\b" means).
std::optional<size_t> findWholeWord(std::string_view text, std::string_view word, size_t from = 0);

// Lower case, "a couple of" and friends as numbers, number words as digits, units as millimetres.
std::string normalize(std::string_view request);
// The clauses of a normalised request, trimmed, empty ones dropped.
std::vector<std::string> splitClauses(std::string_view text);
// The clause without fillers and politeness, or nullopt when nothing worth reading is left.
std::optional<std::string> cleanClause(std::string_view clause);

struct ShapeHit {
    std::string word;  // singular, as written ("ball")
    ShapeKind kind = ShapeKind::cube;
    bool isReference = false;
    bool isPlural = false;
    std::optional<double> width, depth, height;  // the word's own default size
    size_t begin = 0, end = 0;                    // where the word stands in the text
};
// The first shape word of the text.
std::optional<ShapeHit> findShape(std::string_view text);

struct SizeTriple {
    std::optional<double> width, height, depth;
    bool any() const { return width || height || depth; }
};
// The sizes the text gives for a shape of that kind (numbers already in mm). withDefaults applies the
// shape's defaults and the size words when the text gives no size; bareNumbers lets a lone number be the
// width.
SizeTriple parseSizes(std::string_view text, ShapeKind kind, const ShapeHit* hit, bool withDefaults = true,
                      bool bareNumbers = true);
// The factor of a size word ("tiny" 0.4, "small" 0.6, "huge" 2.5, "big" 1.5), or nullopt.
std::optional<double> sizeWordFactor(std::string_view text);

struct Mods {
    std::optional<std::string> color;  // the colour's table name, or "#" and hex digits
    std::optional<std::string> colorWord;  // as written in the text
    std::optional<SurfaceFinish> finish;
    std::optional<double> subdivision;
    std::optional<double> solidify;
    bool mirror = false;
    std::optional<int64_t> arrayCount;
    bool stacked = false;
    std::optional<double> elevation;
};
Mods readMods(std::string_view text);

struct RelationSplit {
    std::string main;
    std::optional<SpatialRelation> relation;
    std::optional<std::string> ref;
    std::string phrase;  // the relation's words as written
};
RelationSplit splitRelation(std::string_view clause);

struct Rotation {
    double degrees = 0;
    int axis = 2;  // 0 = X, 1 = Y, 2 = up
};
// The rotation the clause asks for; newObject accepts an angle without a rotate verb.
std::optional<Rotation> rotationIntent(std::string_view clause, bool newObject);

// Upper case at the start of every word ("big lid" -> "Big Lid").
std::string titleCase(std::string_view text);
std::string trimmed(std::string_view text);
std::optional<double> parseNumber(std::string_view text);

}  // namespace glyptane::keyword
