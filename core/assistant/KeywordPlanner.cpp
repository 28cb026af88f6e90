/*
 * Turns a typed request into a list of BuildSteps by pattern matching alone, without changing the
 * scene. plan() gives the request to a KeywordParser, which normalizes it, splits it into clauses
 * and offers each clause to its handlers in a fixed order until one returns true. The handlers
 * append to shared lists of steps, warnings and summary parts, and they note the names they create
 * so that a later clause can refer to an object that so far exists only in the plan. Step order
 * matters, because the name "last" means whatever was created most recently when a step is
 * reached.
 */
#include "core/assistant/KeywordPlanner.h"

#include <algorithm>
#include <cmath>

#include "core/assistant/KeywordText.h"

namespace glyptane {

namespace {

using namespace keyword;

// Requests longer than this are read up to here: a description is a sentence or two, and every pattern
// costs time in proportion to the text it reads.
constexpr size_t kMaxRequestBytes = 2000;

// A bare regex alternation with no group around it, so whoever embeds it must wrap it in (?:...),
// as create() does. The inner groups are non-capturing, which keeps the group numbers of the
// surrounding pattern unchanged.
constexpr std::string_view kShapes =
    "cubes?|box(?:es)?|blocks?|spheres?|balls?|orbs?|cylinders?|tubes?|cans?|cones?|pyramids?|torus(?:es)?|tori|"
    "donuts?|doughnuts?|rings?|planes?|floors?|slabs?|blobs?|monkeys?|mascots?|plates?|discs?|disks?|coins?|"
    "pillars?|columns?|poles?";

enum class TemplateID { donutOnPlate, mug, table, snowman, house, tower };

// A ready-made object of one or several parts. The pattern recognises it in a clause,
// instantiate() builds the parts that belong to its id, and the other fields say how to recolour,
// resize and refer to it afterwards.
struct KeywordTemplate {
    TemplateID id;
    std::string_view pattern;  // starts with "\b"
    std::string_view noun;
    // These must equal names that instantiate() gives to parts of this template. They receive a
    // requested colour, and they also serve as the test of whether such an object already exists.
    std::vector<std::string_view> colorTargets;
    // The size that stands for a factor of 1. A requested size is divided by it: a table asked for
    // at 200 gets 200 / 100 = 2, so its 100 by 60 by 5 top becomes 200 by 120 by 10.
    double referenceSize;
    // Words that describe something the template already includes. Once it is built, a leftover
    // clause such as "with a handle" after a mug raises no warning.
    std::vector<std::string_view> partWords;
};

// The list is built once and lives until the program ends, so pointers and references to its
// entries stay valid. createOrEdit() tries the entries in this order and stops at the first whose
// pattern matches.
const std::vector<KeywordTemplate>& templates() {
    static const std::vector<KeywordTemplate> list = {
        {TemplateID::donutOnPlate, "\\b(donut|doughnut)s?\\b.*\\b(plate|dish)\\b", "donut on a plate", {"Donut"}, 40,
         {"sprinkles", "icing", "donut", "plate"}},
        {TemplateID::mug, "\\b(mug|cup|coffee cup|teacup|tea cup)s?\\b", "mug", {"Body", "Handle"}, 60,
         {"handle", "body", "rim", "hole", "inside"}},
        {TemplateID::table, "\\b(table|desk)s?\\b", "table", {"Top"}, 100, {"leg", "legs", "top", "surface"}},
        {TemplateID::snowman, "\\bsnow ?m[ae]n\\b", "snowman", {"Bottom", "Middle", "Head"}, 80,
         {"head", "body", "belly", "nose", "hat", "bottom", "middle"}},
        {TemplateID::house, "\\b(house|home|hut|cabin|cottage)s?\\b", "house", {"Base"}, 40,
         {"roof", "walls", "wall", "base", "door", "chimney"}},
        {TemplateID::tower, "\\b(tower|skyscraper)s?\\b", "tower", {"Tower"}, 20, {"floor", "floors", "storey", "storeys", "levels"}},
    };
    return list;
}

// Changes only the ASCII letters A to Z. Other bytes, including those of multi-byte UTF-8
// characters, pass through untouched, so accented capitals still differ from their small letters
// in comparisons.
std::string lowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return lowerText(a) == lowerText(b); }

std::string_view relationWords(SpatialRelation r) {
    switch (r) {
        case SpatialRelation::onTopOf: return "on top of";
        case SpatialRelation::leftOf: return "left of";
        case SpatialRelation::rightOf: return "right of";
        case SpatialRelation::inFrontOf: return "in front of";
        case SpatialRelation::behind: return "behind";
        case SpatialRelation::inside: return "inside";
        case SpatialRelation::centeredOn: return "centred on";
    }
    return "";
}

// Goes by the first letter alone and expects lower case: "orange cube" becomes "an orange cube",
// and anything that does not start with a small vowel gets "a".
std::string withArticle(const std::string& phrase) {
    if (phrase.empty()) return phrase;
    const char c = phrase.front();
    const bool vowel = c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
    return (vowel ? "an " : "a ") + phrase;
}

// The sizes come in the order width, depth, height, so the plate's 70, 70, 3 is 3 high. SizeTriple
// values must therefore be passed field by field. An empty size stays unset in the step.
BuildStep primitive(std::string name, ShapeKind shape, std::optional<double> width, std::optional<double> depth,
                    std::optional<double> height) {
    BuildStep s;
    s.action = BuildAction::addPrimitive;
    s.target = std::move(name);
    s.shape = shape;
    s.width = width;
    s.depth = depth;
    s.height = height;
    return s;
}

// Either the colour or the finish may be empty. Callers that pass on what a request said check
// first that at least one is present, so that no step without effect is added.
BuildStep colour(std::string target, std::optional<std::string> color, std::optional<SurfaceFinish> finish = std::nullopt) {
    BuildStep s;
    s.action = BuildAction::setColor;
    s.target = std::move(target);
    s.color = std::move(color);
    s.finish = finish;
    return s;
}

// Holds the state of one request. It is meant for a single run(), after which the caller takes the
// three public lists.
class KeywordParser {
public:
    explicit KeywordParser(const std::vector<std::string>& sceneNames) : sceneNames_(sceneNames) {}

    void run(std::string_view request) {
        // The cut comes before normalize(), so that this pass is bounded by the limit as well as
        // the patterns that follow it.
        std::string_view limited = request.substr(0, std::min(request.size(), kMaxRequestBytes));
        const std::string text = normalize(limited);
        for (const std::string& piece : splitClauses(text)) {
            auto clause = cleanClause(piece);
            if (!clause) continue;
            const size_t before = steps_.size();
            const bool handled = handleClause(*clause);
            // A handler that only warns still returns true, so its clause is not reported a second
            // time as skipped.
            if (steps_.size() == before && !handled) unhandled(*clause);
        }
    }

    std::vector<BuildStep> steps_;
    std::vector<PlanMessage> warnings_;
    std::vector<std::string> summaryParts_;

private:
    // --- names ---

    bool anythingExists() const { return !createdNames_.empty() || !sceneNames_.empty(); }

    // Created and scene names, de-duplicated ignoring case, longest first.
    std::vector<std::string> knownNames() const {
        std::vector<std::string> names;
        auto add = [&](const std::string& n) {
            for (const std::string& have : names)
                if (equalsIgnoringCase(have, n)) return;
            names.push_back(n);
        };
        // Created names go in first, so where the scene has the same name in another case, the
        // spelling used in this plan is the one kept.
        for (const std::string& n : createdNames_) add(n);
        for (const std::string& n : sceneNames_) add(n);
        // Longest first, so that "Coffee Table" is tried before "Table" and a phrase naming the
        // former is not taken for the latter. The stable sort keeps created names ahead of scene
        // names of equal length.
        std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        return names;
    }

    bool isKnown(std::string_view name) const {
        for (const std::string& n : knownNames())
            if (equalsIgnoringCase(n, name)) return true;
        return false;
    }

    // The object a phrase means: "last" for pronouns, a known name, a template's part, a shape word.
    std::optional<std::string> resolvePhrase(std::string_view phrase) const {
        // Pronouns win over names. "that" and "this" count only at the end of the phrase: "paint
        // that" means the last object, while "that cube" goes on to the name search below.
        if (matches("\\b(?:it|them|those|these|previous)\\b|\\b(?:last|previous|that|this) one\\b|\\b(?:that|this)\\s*$", phrase))
            return std::string("last");
        for (const std::string& name : knownNames()) {
            // The name is normalized in the same way as the request, so both are compared in one
            // form; the spelling returned is the original one.
            const std::string normalised = trimmed(normalize(name));
            if (findWholeWord(phrase, normalised)) return name;
        }
        // A template's noun stands for the first of its colour targets that exists: with a mug in
        // the plan, "the mug" gives "Body".
        for (const KeywordTemplate& t : templates()) {
            if (!matches(t.pattern, phrase)) continue;
            for (std::string_view target : t.colorTargets)
                if (isKnown(target)) return std::string(target);
        }
        // The last resort hands back the shape word itself, without a check that an object of that
        // name exists.
        if (auto hit = findShape(phrase)) return hit->word;
        return std::nullopt;
    }

    // "last" as the name it stands for now, for steps that create something before using it.
    std::string pinned(const std::string& name) const {
        if (name != "last") return name;
        if (!createdNames_.empty()) return createdNames_.back();
        if (!sceneNames_.empty()) return sceneNames_.back();
        return name;
    }

    // --- clauses ---

    bool handleClause(const std::string& clause) {
        if (cut(clause)) return true;
        if (holes(clause)) return true;
        if (intersectOrMerge(clause)) return true;
        if (remove(clause)) return true;
        if (rename(clause)) return true;
        return createOrEdit(clause);
    }

    // Stays silent when the clause mentions a known object or template part, since it then
    // probably describes something already built.
    void unhandled(const std::string& clause) {
        if (mentionsKnownWord(clause)) return;
        warnings_.push_back({"plan.skippedClause", {clause}});
    }

    bool mentionsKnownWord(const std::string& clause) const {
        for (const std::string& w : partWords_)
            if (findWholeWord(clause, w)) return true;
        for (const std::string& n : knownNames())
            if (findWholeWord(clause, trimmed(normalize(n)))) return true;
        return false;
    }

    // Handles subtraction phrased as a tool and a target. The tool is the text up to the first
    // "out of", "away from" or "from", and the rest is the target. The tool is either created on
    // the spot or looked up among the existing objects.
    bool cut(const std::string& clause) {
        auto m = search("\\b(?:cut|carve|subtract|take|remove)\\s+(?:away\\s+)?(.+?)\\s+(?:out of|away from|from)\\s+(.+)$", clause);
        if (!m) return false;
        const std::string toolText(m->group(clause, 1));
        const std::string targetText(m->group(clause, 2));
        std::optional<std::string> target = resolvePhrase(targetText);
        if (!target) {
            // With nothing to cut from, the clause is declined and the later handlers may still
            // try it. Otherwise an unclear target is taken to be the last object.
            if (!anythingExists()) return false;
            target = "last";
        }
        // Must be settled before the tool is added below, because adding it changes what "last"
        // means.
        const std::string targetName = pinned(*target);
        std::string tool;
        auto hit = findShape(toolText);
        // A shape word that is not a reference describes a new cutter, which is built inside the
        // target. In the other case the phrase is resolved to an object, and if that fails its own
        // words are used as the name.
        if (hit && !hit->isReference) {
            BuildStep add = primitive(titleCase(hit->word), hit->kind, {}, {}, {});
            SizeTriple size = parseSizes(toolText, hit->kind, &*hit);
            add.width = size.width;
            add.height = size.height;
            add.depth = size.depth;
            add.relation = SpatialRelation::inside;
            add.relativeTo = targetName;
            steps_.push_back(add);
            createdNames_.push_back(*add.target);
            // Works because the boolean step directly follows the step that adds the cutter.
            tool = "last";
        } else {
            tool = resolvePhrase(toolText).value_or(trimmed(toolText));
        }
        BuildStep b;
        b.action = BuildAction::boolean;
        b.target = targetName;
        b.tool = tool;
        b.booleanOp = BooleanKind::difference;
        steps_.push_back(b);
        summaryParts_.push_back("cut " + toolText + " out of " + targetText);
        return true;
    }

    // Drills by adding a cylinder named "Hole" and subtracting it from the target. Once the word
    // "hole" is found the clause counts as handled, and if the target cannot be resolved the
    // result is a warning and not a guess at the last object.
    bool holes(const std::string& clause) {
        if (!matches("\\bholes?\\b", clause)) return false;
        auto m = search("\\b(?:in|into|through)\\s+(.+)$", clause);
        // A target can only be found when the pattern matched, so m is set wherever the code below
        // this check reads it for the summary.
        std::optional<std::string> target = m ? resolvePhrase(m->group(clause, 1)) : std::nullopt;
        if (!target) {
            warnings_.push_back({"plan.holeNeedsObject", {}});
            return true;
        }
        const std::string targetName = pinned(*target);
        // The hole is 8 wide unless the clause gives a size. The cylinder's height is a fixed 200,
        // whatever the target measures.
        const double d = parseSizes(clause, ShapeKind::cylinder, nullptr, false).width.value_or(8);
        BuildStep add = primitive("Hole", ShapeKind::cylinder, d, {}, 200);
        add.relation = SpatialRelation::inside;
        add.relativeTo = targetName;
        steps_.push_back(add);
        createdNames_.push_back("Hole");
        BuildStep b;
        b.action = BuildAction::boolean;
        b.target = targetName;
        b.tool = "Hole";
        b.booleanOp = BooleanKind::difference;
        steps_.push_back(b);
        summaryParts_.push_back("a " + numberText(d) + " mm hole in " + std::string(m->group(clause, 1)));
        return true;
    }

    // Joins or intersects two objects. Both sides must resolve, with no fallback to the last
    // object; otherwise a warning is given and the clause counts as handled. Intersection is
    // tested first, so it wins if both kinds of verb occur.
    bool intersectOrMerge(const std::string& clause) {
        bool intersect = true;
        auto m = search("\\bintersect(?:ion)?\\b(.*)$", clause);
        if (!m) {
            intersect = false;
            m = search("\\b(?:merge|combine|join|fuse|weld|union)\\b(.*)$", clause);
        }
        if (!m) return false;
        const std::string rest = trimmed(m->group(clause, 1));
        std::optional<std::string> first, second;
        bool into = false;
        if (auto parts = search("^(.*?)\\s+(and|with|into|to|onto)\\s+(.*)$", rest)) {
            first = resolvePhrase(parts->group(rest, 1));
            second = resolvePhrase(parts->group(rest, 3));
            // "into" and "onto" swap the roles: "merge the ball into the cube" makes the cube the
            // target and the ball the tool, while "merge the ball with the cube" keeps the ball as
            // the target.
            into = parts->group(rest, 2) == "into" || parts->group(rest, 2) == "onto";
        }
        if (!first || !second) {
            warnings_.push_back({intersect ? "plan.intersectNeedsTwo" : "plan.mergeNeedsTwo", {}});
            return true;
        }
        BuildStep b;
        b.action = BuildAction::boolean;
        b.target = into ? *second : *first;
        b.tool = into ? *first : *second;
        b.booleanOp = intersect ? BooleanKind::intersect : BooleanKind::union_;
        steps_.push_back(b);
        summaryParts_.push_back((intersect ? "intersect " : "merge ") + *b.target + " and " + *b.tool);
        return true;
    }

    // Deletes one object, or everything known from both the plan and the scene. Phrases with
    // "from" and a second object have already been taken by cut().
    bool remove(const std::string& clause) {
        auto m = search("\\b(?:delete|remove|erase|get rid of|throw away|trash|clear)\\b(.*)$", clause);
        if (!m) return false;
        const std::string rest = trimmed(m->group(clause, 1));
        auto deleteStep = [&](const std::string& name) {
            BuildStep s;
            s.action = BuildAction::remove;
            s.target = name;
            steps_.push_back(s);
        };
        // A bare "clear" also means everything, whereas a bare "delete" goes on to the
        // single-object path below.
        if (matches("\\b(everything|all|every thing|scene|all objects|all of it)\\b", rest) ||
            (rest.empty() && clause.compare(0, 5, "clear") == 0)) {
            // This is a copy, so clearing createdNames_ further down does not disturb the loop
            // over it.
            const std::vector<std::string> names = knownNames();
            if (names.empty()) {
                warnings_.push_back({"plan.nothingToDelete", {}});
                return true;
            }
            for (const std::string& name : names) deleteStep(name);
            createdNames_.clear();
            summaryParts_.push_back("delete everything");
            return true;
        }
        std::optional<std::string> name = rest.empty() ? std::nullopt : resolvePhrase(rest);
        // The fallback asks whether this request has created something, not whether anything
        // exists at all as cut() and edit() do. An unclear phrase therefore does not delete an
        // object that was already in the scene.
        if (!name && !createdNames_.empty()) name = "last";
        if (!name) {
            warnings_.push_back({"plan.nothingToDelete", {}});
            return true;
        }
        deleteStep(*name);
        summaryParts_.push_back("delete " + (*name == "last" ? std::string("it") : *name));
        return true;
    }

    // Tries three phrasings, from the most specific to the loosest. "rename it to hat" fits the
    // first and leaves "to hat" as the new name, which is why a leading "to", "as" or article is
    // removed afterwards. If the old name cannot be resolved, its words are used as they stand.
    bool rename(const std::string& clause) {
        std::string oldName, oldText, newText;
        if (auto m = search("\\brename\\s+(it|that|this)\\s+(.+)$", clause)) {
            oldName = "last";
            oldText = "it";
            newText = m->group(clause, 2);
        } else if (auto m2 = search("\\b(?:call|name)\\s+(it|that|this|them|the \\w+(?: \\d+)?)\\s+(?:to\\s+)?(.+)$", clause)) {
            oldText = m2->group(clause, 1);
            newText = m2->group(clause, 2);
            oldName = resolvePhrase(oldText).value_or(oldText);
        } else if (auto m3 = search("\\brename\\s+(.+?)\\s+(?:to|as)\\s+(.+)$", clause)) {
            oldText = m3->group(clause, 1);
            newText = m3->group(clause, 2);
            oldName = resolvePhrase(oldText).value_or(oldText);
        } else {
            return false;
        }
        // The pattern is anchored at the start, so the end of the match is also the number of
        // characters to erase: for "to hat" that is 3, leaving "hat".
        if (auto lead = search("^(?:a|an|the|to|as)\\s+", newText)) newText.erase(0, lead->end());
        newText = titleCase(trimmed(newText));
        if (newText.empty()) return false;
        BuildStep s;
        s.action = BuildAction::rename;
        s.target = oldName;
        // A rename step carries the new name in the tool field.
        s.tool = newText;
        steps_.push_back(s);
        // Later clauses can use the new name at once, and pinned() now takes the renamed object as
        // the last one.
        createdNames_.push_back(newText);
        summaryParts_.push_back("rename " + oldText + " to " + newText);
        return true;
    }

    // --- modifications as steps ---

    void modSteps(const Mods& mods, const std::string& target) {
        if (mods.color || mods.finish) steps_.push_back(colour(target, mods.color, mods.finish));
        auto modifier = [&](ModifierKind kind, std::optional<double> amount) {
            BuildStep s;
            s.action = BuildAction::addModifier;
            s.target = target;
            s.modifier = kind;
            s.amount = amount;
            return s;
        };
        if (mods.subdivision) steps_.push_back(modifier(ModifierKind::subdivision, mods.subdivision));
        if (mods.solidify) steps_.push_back(modifier(ModifierKind::solidify, mods.solidify));
        if (mods.mirror) steps_.push_back(modifier(ModifierKind::mirror, std::nullopt));
        if (mods.arrayCount) {
            // The array carries its number twice, as amount and as count, and the two must agree.
            // The tower template fills them in the same way.
            BuildStep s = modifier(ModifierKind::array, double(*mods.arrayCount));
            s.count = *mods.arrayCount;
            if (mods.stacked) s.relation = SpatialRelation::onTopOf;
            steps_.push_back(s);
        }
    }

    // In a rotate step x and y mark the axis and are not positions. An axis other than 0 or 1
    // leaves both unset.
    void rotationStep(const Rotation& r, const std::string& target) {
        BuildStep s;
        s.action = BuildAction::rotate;
        s.target = target;
        s.rotationDegrees = r.degrees;
        if (r.axis == 0) s.x = 1;
        if (r.axis == 1) s.y = 1;
        steps_.push_back(s);
    }

    // --- templates ---

    bool createOrEdit(const std::string& clause) {
        const RelationSplit split = splitRelation(clause);
        for (const KeywordTemplate& t : templates()) {
            // The donut's pattern spans "on a plate", which splitRelation() would separate, so it
            // needs the whole clause. The others look only at the main part: "a ball on the table"
            // must not build a table.
            const std::string& text = t.id == TemplateID::donutOnPlate ? clause : split.main;
            if (!matches(t.pattern, text)) continue;
            // Dropping the two characters of "\b" lets the noun follow "the", "that", "this" or
            // "my" with at most one word between, so "the red mug" means an existing mug while "a
            // red mug" builds one.
            const std::string editPattern = "\\b(?:the|that|this|my)\\s+(?:\\w+\\s+)?" + std::string(t.pattern.substr(2));
            if (matches(editPattern, text)) {
                if (editTemplate(t, text)) return true;
                break;  // nothing to change on it: read the clause as an edit below
            }
            instantiate(t, text);
            return true;
        }
        auto hit = findShape(split.main);
        if (hit && !hit->isReference) return create(split, *hit);
        return edit(clause, split);
    }

    // Applies colour, finish and modifiers to those of the template's colour targets that exist.
    // It does not read moves, turns or scaling; if nothing was added it returns false, and edit()
    // gets the clause.
    bool editTemplate(const KeywordTemplate& t, const std::string& text) {
        const Mods mods = readMods(text);
        const size_t before = steps_.size();
        for (std::string_view target : t.colorTargets)
            if (isKnown(target)) modSteps(mods, std::string(target));
        if (steps_.size() == before) return false;
        summaryParts_.push_back("update the " + std::string(t.noun));
        return true;
    }

    void instantiate(const KeywordTemplate& t, const std::string& text) {
        // A word such as "big" sets the factor only while no measure is given. A measure replaces
        // it, with height preferred to width and width to depth, and only a positive one counts,
        // so the factor cannot become zero or negative that way.
        double factor = sizeWordFactor(text).value_or(1);
        const SizeTriple requested = parseSizes(text, ShapeKind::cube, nullptr, false, false);
        const std::optional<double> size = requested.height ? requested.height : requested.width ? requested.width : requested.depth;
        if (size && *size > 0) factor = *size / t.referenceSize;

        // Collected separately so that the scaling below touches only this template's steps and
        // not those of earlier clauses.
        std::vector<BuildStep> steps;
        auto relate = [](BuildStep s, SpatialRelation r, std::string reference) {
            s.relation = r;
            s.relativeTo = std::move(reference);
            return s;
        };
        switch (t.id) {
            case TemplateID::donutOnPlate:
                steps.push_back(primitive("Plate", ShapeKind::cylinder, 70, 70, 3));
                steps.push_back(colour("Plate", "White"));
                steps.push_back(relate(primitive("Donut", ShapeKind::torus, 40, {}, 14), SpatialRelation::onTopOf, "Plate"));
                steps.push_back(colour("Donut", "Tan"));
                break;
            case TemplateID::mug: {
                steps.push_back(primitive("Body", ShapeKind::cylinder, 40, {}, 60));
                // The cutter is 34 wide in a body of 40, which leaves a wall of (40 - 34) / 2 = 3.
                // It is as tall as the body but raised by 4, so the top is open and a bottom 4
                // thick remains.
                BuildStep hollow = relate(primitive("Hollow", ShapeKind::cylinder, 34, {}, 60), SpatialRelation::centeredOn, "Body");
                hollow.z = 4;
                steps.push_back(hollow);
                BuildStep cut;
                cut.action = BuildAction::boolean;
                cut.target = "Body";
                cut.tool = "Hollow";
                cut.booleanOp = BooleanKind::difference;
                steps.push_back(cut);
                BuildStep handle = relate(primitive("Handle", ShapeKind::torus, 30, {}, 8), SpatialRelation::rightOf, "Body");
                // A negative offset after "right of" draws the ring back into the body, so that
                // the two overlap.
                handle.x = -10;
                handle.z = 26;
                steps.push_back(handle);
                BuildStep turn;
                turn.action = BuildAction::rotate;
                turn.target = "Handle";
                turn.rotationDegrees = 90;
                turn.x = 1;
                steps.push_back(turn);
                break;
            }
            case TemplateID::table: {
                BuildStep top = primitive("Top", ShapeKind::cube, 100, 60, 5);
                // Equals the height of the legs, so the top rests on them. The legs stand at 44
                // and 24 from the middle with a radius of 3, which keeps them 3 inside the edges
                // at 50 and 30.
                top.z = 45;
                steps.push_back(top);
                const double corners[4][2] = {{-44, -24}, {44, -24}, {-44, 24}, {44, 24}};
                for (int i = 0; i < 4; ++i) {
                    BuildStep leg = primitive("Leg " + std::to_string(i + 1), ShapeKind::cylinder, 6, {}, 45);
                    leg.x = corners[i][0];
                    leg.y = corners[i][1];
                    steps.push_back(leg);
                }
                break;
            }
            case TemplateID::snowman: {
                steps.push_back(primitive("Bottom", ShapeKind::sphere, 40, {}, {}));
                BuildStep middle = relate(primitive("Middle", ShapeKind::sphere, 30, {}, {}), SpatialRelation::onTopOf, "Bottom");
                // The negative offsets here and on the head sink each ball into the one below,
                // since two spheres placed exactly on each other would touch at a single point.
                middle.z = -4;
                steps.push_back(middle);
                BuildStep head = relate(primitive("Head", ShapeKind::sphere, 20, {}, {}), SpatialRelation::onTopOf, "Middle");
                head.z = -3;
                steps.push_back(head);
                for (const char* part : {"Bottom", "Middle", "Head"}) steps.push_back(colour(part, "White"));
                break;
            }
            case TemplateID::house:
                steps.push_back(primitive("Base", ShapeKind::cube, 40, {}, {}));
                // The roof is 50 wide on a base of 40, so it overhangs by 5 on each side.
                steps.push_back(relate(primitive("Roof", ShapeKind::cone, 50, 50, 25), SpatialRelation::onTopOf, "Base"));
                steps.push_back(colour("Roof", "Maroon"));
                break;
            case TemplateID::tower: {
                // Only 2 to 50 floors are accepted; any other number, or none, leaves 5. The tower
                // is one cube with an array modifier, so the number of floors is a count and not a
                // size.
                int64_t floors = 5;
                if (auto m = search("\\b(\\d+)\\s*(?:floors?|storeys?|stories|stor(?:e)?y|levels?|blocks?|cubes?|high|tall)\\b", text))
                    if (auto v = parseNumber(m->group(text, 1)); v && *v >= 2 && *v <= 50) floors = int64_t(*v);
                steps.push_back(primitive("Tower", ShapeKind::cube, 20, {}, {}));
                BuildStep array;
                array.action = BuildAction::addModifier;
                array.target = "Tower";
                array.modifier = ModifierKind::array;
                array.amount = double(floors);
                array.count = floors;
                array.relation = SpatialRelation::onTopOf;
                steps.push_back(array);
                break;
            }
        }
        for (BuildStep& s : steps) {
            // Dimensions and offsets grow by the same factor, which keeps the parts in place
            // relative to each other. Counts stay: a tower with a factor of 2 has a cube of 40 and
            // the same number of floors.
            for (std::optional<double>* v : {&s.width, &s.height, &s.depth, &s.x, &s.y, &s.z})
                if (*v) **v *= factor;
            if (s.action == BuildAction::addModifier && s.modifier == ModifierKind::solidify && s.amount) *s.amount *= factor;
            // The name must be recorded before the step is moved away in the next line.
            if (s.action == BuildAction::addPrimitive && s.target) createdNames_.push_back(*s.target);
            steps_.push_back(std::move(s));
        }
        const Mods mods = readMods(text);
        // Appended after the template's own colours, so that the requested one is applied later
        // and replaces the default.
        if (mods.color || mods.finish)
            for (std::string_view target : t.colorTargets) steps_.push_back(colour(std::string(target), mods.color, mods.finish));
        for (std::string_view w : t.partWords) partWords_.push_back(std::string(w));
        lastTemplate_ = &t;
        std::string phrase = mods.colorWord ? *mods.colorWord + " " + std::string(t.noun) : std::string(t.noun);
        summaryParts_.push_back(withArticle(phrase));
    }

    // --- new objects ---

    bool create(const RelationSplit& split, const ShapeHit& hit) {
        std::string text = split.main;
        std::string name = titleCase(hit.word);
        // The name is cut off before anything else is read, so that in "a cube called red box" the
        // word "red" does not colour the cube.
        if (auto called = search("\\b(?:called|named)\\s+(.+)$", text)) {
            name = titleCase(trimmed(called->group(text, 1)));
            text = trimmed(std::string_view(text).substr(0, called->begin()));
        }
        std::optional<int64_t> count;
        std::string sizeText = text;
        // Up to two words may stand between number and shape, but not "mm": "3 big red cubes"
        // gives a count of 3, while "20 mm cube" gives none and the 20 is left to be read as a
        // size.
        if (auto m = search("\\b(\\d+)\\s+((?:(?!mm\\b)[a-z]+\\s+){0,2}?)(?:" + std::string(kShapes) + ")\\b", text)) {
            // The bounds are checked before the conversion, because converting a double that does
            // not fit into int64_t is undefined.
            if (auto v = parseNumber(m->group(text, 1)); v && *v >= 0 && *v < 1e6) count = int64_t(*v);
            // the count is not a size: "3 cubes" are not 3 mm wide
            sizeText.replace(m->begin(1), m->end(1) - m->begin(1), std::string(m->end(1) - m->begin(1), ' '));
        }
        Mods mods = readMods(text);
        // Several equal objects become one object with an array modifier: "3 cubes" adds a single
        // cube and an array of 3. An array that the text asks for explicitly takes precedence over
        // the count.
        if (!mods.arrayCount && count && *count >= 2 && *count <= 50) mods.arrayCount = count;
        const SizeTriple size = parseSizes(sizeText, hit.kind, &hit);
        BuildStep add = primitive(name, hit.kind, size.width, size.depth, size.height);

        std::string referenceWords;
        if (split.relation) {
            const std::string ref = split.ref.value_or("");
            // "on the floor" needs no reference object unless one with that name exists. Without
            // this test the shape word "floor" could lead to a floor being built as the reference.
            const bool onGround = *split.relation == SpatialRelation::onTopOf && matches("^(?:the |a )?(?:floor|ground)$", ref) &&
                                  !isKnown("floor") && !isKnown("ground");
            if (!onGround) {
                std::optional<std::string> relativeTo;
                auto refHit = findShape(ref);
                const bool existing = matches("\\b(the|that|this|my|it)\\b", ref) && resolvePhrase(ref);
                // "on a red cube" builds the cube first, while "on the cube" uses one that can be
                // resolved. The later branches fall back to the last object, and with nothing
                // there the shape is still created, with a warning and no relation.
                if (refHit && !refHit->isReference && !existing) {
                    createReference(ref, *refHit);
                    // Refers to the reference object, because at the moment the new shape's step
                    // is reached that is still the most recent one.
                    relativeTo = "last";
                    referenceWords = ref;
                } else if (auto resolved = resolvePhrase(ref)) {
                    relativeTo = *resolved;
                    referenceWords = *resolved == "last" ? "it" : ref;
                } else if (anythingExists()) {
                    relativeTo = "last";
                    referenceWords = ref;
                } else {
                    warnings_.push_back({"plan.noRelationReference", {ref, std::string(relationName(*split.relation))}});
                }
                if (relativeTo) {
                    add.relation = split.relation;
                    add.relativeTo = relativeTo;
                }
            }
        }
        // A height above the ground is used only when no relation was set, since the relation
        // already determines the position.
        if (!add.relation && mods.elevation) add.z = mods.elevation;
        steps_.push_back(add);
        // From here on "last" is the shape just added, so the rotation and modifier steps have to
        // come directly after it.
        if (auto r = rotationIntent(text, true)) rotationStep(*r, "last");
        modSteps(mods, "last");
        createdNames_.push_back(name);

        // Builds the readable summary, for example "3 stacked red boxes" or "a red cube on top of
        // it". A number takes the place of the article, and a noun ending in x gets "es".
        std::vector<std::string> words;
        const int64_t n = mods.arrayCount.value_or(count.value_or(0));
        if (n > 0) words.push_back(std::to_string(n));
        if (mods.stacked && n >= 2) words.push_back("stacked");
        if (mods.colorWord) words.push_back(*mods.colorWord);
        std::string noun = hit.word;
        if (n >= 2) noun += noun.back() == 'x' ? "es" : "s";
        words.push_back(noun);
        std::string phrase;
        for (const std::string& w : words) phrase += (phrase.empty() ? "" : " ") + w;
        if (n <= 0) phrase = withArticle(phrase);
        if (add.relation) phrase += " " + std::string(relationWords(*add.relation)) + " " + referenceWords;
        summaryParts_.push_back(phrase);
        return true;
    }

    // The shape a relation's reference describes ("on top of a red cube"), built first.
    void createReference(const std::string& ref, const ShapeHit& hit) {
        std::string name = titleCase(hit.word);
        const SizeTriple size = parseSizes(ref, hit.kind, &hit);
        steps_.push_back(primitive(name, hit.kind, size.width, size.depth, size.height));
        Mods mods = readMods(ref);
        mods.elevation.reset();
        modSteps(mods, "last");
        createdNames_.push_back(name);
    }

    // --- edits of existing objects ---

    bool edit(const std::string& clause, const RelationSplit& split) {
        const std::string& main = split.main;
        std::optional<std::string> target = resolvePhrase(main);
        if (!target && anythingExists()) target = "last";
        if (!target) return false;
        const size_t before = steps_.size();

        if (split.relation) {
            const std::string ref = split.ref.value_or("");
            // Putting something on the floor is a move to z = 0 without a reference, unlike the
            // offsets further down, which are given relative to the object itself.
            if (matches("\\b(floor|ground)\\b", ref) && !isKnown("floor") && !isKnown("ground")) {
                BuildStep s;
                s.action = BuildAction::move;
                s.target = *target;
                s.z = 0;
                steps_.push_back(s);
            } else {
                const std::string reference = resolvePhrase(ref).value_or("last");
                // An object cannot be placed relative to itself. This also covers the case where
                // both the target and an unresolved reference have fallen back to "last".
                if (!equalsIgnoringCase(reference, *target)) {
                    BuildStep s;
                    s.action = BuildAction::move;
                    s.target = *target;
                    s.relation = split.relation;
                    s.relativeTo = reference;
                    steps_.push_back(s);
                }
            }
        }
        if (matches("\\b(move|moved|shift|slide|push|pull|nudge|drag|raise|lower|lift|drop|bring)\\b", main)) {
            // The distance is 10 unless a number is given. The patterns run from the clearest to
            // the vaguest, so in "move leg 2 up by 5" the 5 after "by" is taken and not the 2 of
            // the name.
            double distance = 10;
            for (std::string_view p : {"\\bby\\s+(\\d+(?:\\.\\d+)?)(?:\\s*mm)?", "(\\d+(?:\\.\\d+)?)\\s*mm\\b", "\\b(\\d+(?:\\.\\d+)?)\\s*$"}) {
                if (auto m = search(p, main)) {
                    distance = parseNumber(m->group(main, 1)).value_or(10);
                    break;
                }
            }
            // Each direction counts once however many of its words occur: "raise it up by 5" moves
            // it 5, not 10. Different directions combine into one diagonal move, and forward is
            // negative y.
            double dx = 0, dy = 0, dz = 0;
            bool any = false;
            if (matches("\\b(up|upwards|higher|raise|lift)\\b", main)) dz += distance, any = true;
            if (matches("\\b(down|downwards|lower|drop)\\b", main)) dz -= distance, any = true;
            if (matches("\\bleft\\b", main)) dx -= distance, any = true;
            if (matches("\\bright\\b", main)) dx += distance, any = true;
            if (matches("\\b(forward|forwards|closer|towards me|toward me)\\b", main)) dy -= distance, any = true;
            if (matches("\\b(back|backwards|backward|away)\\b", main)) dy += distance, any = true;
            // Without a direction word no move is added, even if a distance was given.
            if (any) {
                BuildStep s;
                s.action = BuildAction::move;
                s.target = *target;
                // Naming the object as its own reference makes x, y and z an offset from where it
                // stands.
                s.relativeTo = *target;
                s.x = dx;
                s.y = dy;
                s.z = dz;
                steps_.push_back(s);
            }
        }
        if (auto r = rotationIntent(main, false)) rotationStep(*r, *target);
        if (auto factor = scaleIntent(main)) {
            BuildStep s;
            s.action = BuildAction::scale;
            s.target = *target;
            s.scaleFactor = *factor;
            steps_.push_back(s);
        }
        const bool duplicate = matches("\\b(duplicate|copy|clone|another one|one more|\\d+ more)\\b", main);
        if (duplicate) {
            int64_t n = 1;
            std::optional<RegexMatch> m = search("\\b(\\d+)\\s*(?:times|more|copies)\\b", main);
            if (!m) m = search("\\b(?:duplicate|copy|clone)\\b.*?\\b(\\d+)\\b", main);
            if (m)
                if (auto v = parseNumber(m->group(main, 1)); v && *v >= 1 && *v <= 50) n = int64_t(*v);
            BuildStep s;
            s.action = BuildAction::duplicate;
            s.target = *target;
            // The count includes the original: "3 more" gives n = 3 and a count of 4. Numbers
            // outside 1 to 50 are ignored and leave one copy.
            s.count = n + 1;
            steps_.push_back(s);
        }
        Mods mods = readMods(main);
        if (duplicate) mods.arrayCount.reset();  // "3 copies" asked for copies, not an array
        mods.elevation.reset();
        modSteps(mods, *target);

        // Returning true here prevents a second warning from run(). A clause that mentions a known
        // object or part stays without one.
        if (steps_.size() == before) {
            if (!mentionsKnownWord(clause)) warnings_.push_back({"plan.nothingToChange", {clause}});
            return true;
        }
        summaryParts_.push_back(clause);
        return true;
    }

    // The order matters: explicit numbers come first, and "much bigger" is tested before "bigger",
    // which it contains, so it gives 2 and not 1.5. An empty result means that no scaling was
    // asked for.
    static std::optional<double> scaleIntent(const std::string& text) {
        if (auto m = search("(\\d+(?:\\.\\d+)?)\\s*(?:times|x)\\s*(?:bigger|larger|as big|as large|the size|bigger than)", text))
            return parseNumber(m->group(text, 1));
        if (auto m = search("\\bscale\\b(?:\\s+\\w+)?(?:\\s+up)?\\s+by\\s+(\\d+(?:\\.\\d+)?)", text)) return parseNumber(m->group(text, 1));
        if (matches("\\b(twice as (?:big|large)|twice the size|double(?: the size| it| its size)?|twice)\\b", text)) return 2;
        if (matches("\\b(half the size|halve|half as big|half)\\b", text)) return 0.5;
        if (matches("\\bmuch (?:bigger|larger)\\b", text)) return 2;
        if (matches("\\b(bigger|larger|grow|enlarge|scale (?:\\w+ )?up)\\b", text)) return 1.5;
        if (matches("\\bmuch smaller\\b", text)) return 0.5;
        if (matches("\\b(smaller|shrink|tinier|scale (?:\\w+ )?down)\\b", text)) return 0.66;
        return std::nullopt;
    }

    // Only a reference, so the caller's list must outlive the parser.
    const std::vector<std::string>& sceneNames_;
    // In order of creation, with the newest at the back, which is what pinned() reads. Names may
    // repeat here; knownNames() removes the duplicates.
    std::vector<std::string> createdNames_;
    std::vector<std::string> partWords_;
    const KeywordTemplate* lastTemplate_ = nullptr;
};

}  // namespace

// Fails when no step came out of the request, and the warnings collected until then are not passed
// on. Otherwise they are returned along with the plan.
Expected<KeywordPlan> KeywordPlanner::plan(std::string_view request, const std::vector<std::string>& sceneNames) {
    KeywordParser parser(sceneNames);
    parser.run(request);
    if (parser.steps_.empty()) return MessageError{"plan.nothingRecognised", {}};
    KeywordPlan result;
    result.plan.steps = std::move(parser.steps_);
    result.warnings = std::move(parser.warnings_);
    std::string summary;
    // Parts such as "a red cube" and "delete it" become "A red cube, then delete it." A summary
    // that starts with a digit is left as it is by the capitalisation below.
    for (const std::string& part : parser.summaryParts_) summary += (summary.empty() ? "" : ", then ") + part;
    if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z') summary[0] = char(summary[0] - 'a' + 'A');
    if (!summary.empty()) summary += ".";
    result.plan.summary = std::move(summary);
    return result;
}

}  // namespace glyptane
