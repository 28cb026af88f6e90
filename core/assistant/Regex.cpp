/*
 * Turns a pattern text into a list of instructions and runs that list against a text by
 * backtracking. The constructor sends the pattern through the parser, which builds a tree of nodes
 * and fills a table of byte sets, then through the compiler, which flattens the tree into code
 * addressed by index. search() starts the machine at one position after another until an attempt
 * reaches the final match instruction, and the positions saved on the way become the spans of the
 * result. Instructions refer to the set table by index, so program and table belong together and
 * are cleared together on failure.
 */
#include "core/assistant/Regex.h"

#include <memory>

namespace glyptane {

namespace {

using Instruction = Regex::Instruction;
using Op = Instruction::Op;
using ByteSet = Regex::ByteSet;

// The parsed pattern, before it becomes instructions.
struct Node {
    enum class Kind { byte, any, set, group, look, alternation, sequence, repeat, lineStart, lineEnd, wordBoundary,
                      notWordBoundary };
    Kind kind = Kind::sequence;
    uint8_t byte = 0;
    // Index into the parser's set table, -1 for the other kinds.
    int set = -1;
    int capture = -1;       // group: capture index, -1 for a non-capturing group
    bool negative = false;  // look
    int min = 0, max = -1;  // repeat: max -1 is unbounded
    bool greedy = true;
    // A group, look or repeat holds exactly one child, which the compiler reads with front(). A
    // sequence may hold none; it then emits no code and matches the empty text.
    std::vector<std::unique_ptr<Node>> children;
};
using NodePtr = std::unique_ptr<Node>;

NodePtr makeNode(Node::Kind kind) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    return node;
}

// Plain ASCII ranges, so the locale plays no part and bytes from 128 up are not word bytes. "\w",
// "\b" and the test for unknown escapes all rest on this function.
bool isWordByte(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

ByteSet digitSet() {
    ByteSet s;
    for (int c = '0'; c <= '9'; ++c) s.add(uint8_t(c));
    return s;
}
ByteSet wordSet() {
    ByteSet s;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int c = 0; c < 256; ++c)
        if (isWordByte(uint8_t(c))) s.add(uint8_t(c));
    return s;
}
ByteSet spaceSet() {
    ByteSet s;
    for (char c : {' ', '\t', '\n', '\r', '\f', '\v'}) s.add(uint8_t(c));
    return s;
}
// Flips all 256 bits, so "\D", "\W" and "\S" accept bytes 128 to 255 as well. A two-byte UTF-8
// letter therefore takes two matches of "\W".
ByteSet complement(const ByteSet& s) {
    ByteSet out;
    for (int i = 0; i < 4; ++i) out.bits[i] = ~s.bits[i];
    return out;
}
void addAll(ByteSet& into, const ByteSet& s) {
    for (int i = 0; i < 4; ++i) into.bits[i] |= s.bits[i];
}

// Recursive descent over the pattern. Nesting depth is bounded so that no pattern can exhaust the stack.
class Parser {
public:
    Parser(std::string_view pattern, std::vector<ByteSet>& sets) : p_(pattern), sets_(sets) {}

    NodePtr parse() {
        NodePtr node = alternation(0);
        // A stray ")" as in "a)b" ends the top alternation without clearing ok_, and comparing at_
        // with the size is what rejects it. An empty pattern passes and gives an empty sequence.
        if (!ok_ || at_ != p_.size()) return nullptr;
        return node;
    }
    int captures() const { return captures_; }

private:
    static constexpr int kMaxDepth = 64;

    bool more() const { return at_ < p_.size(); }
    // Has no bounds check of its own, so more() must hold first.
    char peek() const { return p_[at_]; }

    // Hands back an empty sequence instead of null, so callers can still put the result into a
    // tree while unwinding. With ok_ false the loops stop and parse() drops that tree.
    NodePtr fail() {
        ok_ = false;
        return makeNode(Node::Kind::sequence);
    }

    NodePtr alternation(int depth) {
        // The top level is depth 0 and each "(" adds one, so 64 nested groups parse and a 65th
        // fails.
        if (depth > kMaxDepth) return fail();
        auto alt = makeNode(Node::Kind::alternation);
        alt->children.push_back(sequence(depth));
        while (ok_ && more() && peek() == '|') {
            ++at_;
            // A branch may be empty: "a|" matches "a" or nothing.
            alt->children.push_back(sequence(depth));
        }
        if (alt->children.size() == 1) return std::move(alt->children.front());
        return alt;
    }

    NodePtr sequence(int depth) {
        auto seq = makeNode(Node::Kind::sequence);
        // Stops in front of "|" and ")" without consuming them, because alternation() and the
        // group case of atom() look for them next.
        while (ok_ && more() && peek() != '|' && peek() != ')') {
            NodePtr atom = this->atom(depth);
            if (!ok_) break;
            atom = quantified(std::move(atom));
            seq->children.push_back(std::move(atom));
        }
        return seq;
    }

    // Reads "{m}", "{m,}" or "{m,n}" at the current position; false (nothing consumed) otherwise.
    bool braces(int& min, int& max) {
        size_t i = at_ + 1;
        // Stops taking digits once the value reaches 100000, so the result stays below a million
        // and fits an int.
        auto number = [&](int& out) {
            size_t start = i;
            long value = 0;
            while (i < p_.size() && p_[i] >= '0' && p_[i] <= '9' && value < 100000) value = value * 10 + (p_[i++] - '0');
            out = int(value);
            return i > start;
        };
        if (!number(min)) return false;
        max = min;
        if (i < p_.size() && p_[i] == ',') {
            ++i;
            // "{2,}" ends with max -1, no upper limit, while "{2}" keeps max equal to min.
            if (!number(max)) max = -1;
        }
        if (i >= p_.size() || p_[i] != '}') return false;
        // On false, at_ still points at the brace and atom() reads it as an ordinary byte, so
        // "a{3,2}" matches those six characters themselves.
        if (max >= 0 && max < min) return false;
        if (min > 1000 || max > 1000) return false;  // copies of the body: keep programs small
        at_ = i + 1;
        return true;
    }

    NodePtr quantified(NodePtr atom) {
        // Loops because a repeat can be quantified again: "a{2}{3}" nests two repeats and asks for
        // six. A "?" directly after a quantifier is taken as its lazy mark, not as another
        // quantifier.
        while (ok_ && more()) {
            int min = 0, max = -1;
            char c = peek();
            if (c == '*') {
                ++at_;
            } else if (c == '+') {
                min = 1;
                ++at_;
            } else if (c == '?') {
                max = 1;
                ++at_;
            } else if (c == '{' && braces(min, max)) {
            } else {
                break;
            }
            auto repeat = makeNode(Node::Kind::repeat);
            repeat->min = min;
            repeat->max = max;
            if (more() && peek() == '?') {
                repeat->greedy = false;
                ++at_;
            }
            Node::Kind k = atom->kind;
            if (k == Node::Kind::lineStart || k == Node::Kind::lineEnd || k == Node::Kind::wordBoundary ||
                k == Node::Kind::notWordBoundary || k == Node::Kind::look)
                return fail();  // a quantified assertion means a mistaken pattern
            repeat->children.push_back(std::move(atom));
            atom = std::move(repeat);
        }
        return atom;
    }

    // Equal sets are not merged, so each "\d" in a pattern gets its own entry. Entries are only
    // appended while parsing, which keeps the returned index valid.
    int addSet(const ByteSet& set) {
        sets_.push_back(set);
        return int(sets_.size() - 1);
    }

    NodePtr setNode(const ByteSet& set) {
        auto node = makeNode(Node::Kind::set);
        node->set = addSet(set);
        return node;
    }

    NodePtr byteNode(uint8_t c) {
        auto node = makeNode(Node::Kind::byte);
        node->byte = c;
        return node;
    }

    // An escape after "\" that stands for one byte or a class; the class escapes fill set.
    bool escape(uint8_t& byte, ByteSet& set, bool& isSet) {
        if (!more()) return false;
        char c = p_[at_++];
        isSet = true;
        switch (c) {
            case 'd': set = digitSet(); return true;
            case 'D': set = complement(digitSet()); return true;
            case 'w': set = wordSet(); return true;
            case 'W': set = complement(wordSet()); return true;
            case 's': set = spaceSet(); return true;
            case 'S': set = complement(spaceSet()); return true;
            default: break;
        }
        isSet = false;
        switch (c) {
            case 'n': byte = '\n'; return true;
            case 'r': byte = '\r'; return true;
            case 't': byte = '\t'; return true;
            case 'f': byte = '\f'; return true;
            case 'v': byte = '\v'; return true;
            default: break;
        }
        // Digits are word bytes, so "\1" fails here too. search() shares one visited set between
        // start positions and relies on there being no back-references.
        if (isWordByte(uint8_t(c))) return false;  // unknown letter escapes are mistakes, not literals
        byte = uint8_t(c);
        return true;
    }

    NodePtr bracket() {
        ByteSet set;
        bool negate = false;
        if (more() && peek() == '^') {
            negate = true;
            ++at_;
        }
        // A "]" in first place, also after "^", is a member and not the end: "[]a]" matches "]" or
        // "a".
        bool first = true;
        while (true) {
            if (!more()) return fail();
            char c = peek();
            if (c == ']' && !first) {
                ++at_;
                break;
            }
            first = false;
            uint8_t low = 0;
            ++at_;
            if (c == '\\') {
                ByteSet escaped;
                bool isSet = false;
                if (!escape(low, escaped, isSet)) return fail();
                // A class cannot begin a range. In "[\d-x]" the "-" is read on the next round as a
                // member of its own.
                if (isSet) {
                    addAll(set, escaped);
                    continue;
                }
            } else {
                low = uint8_t(c);
            }
            // A "-" right before the closing "]" is a member, so "[a-]" holds "a" and "-".
            if (at_ + 1 < p_.size() && peek() == '-' && p_[at_ + 1] != ']') {
                ++at_;
                char h = p_[at_++];
                uint8_t high = uint8_t(h);
                if (h == '\\') {
                    ByteSet unused;
                    bool isSet = false;
                    if (!escape(high, unused, isSet) || isSet) return fail();
                }
                if (high < low) return fail();
                // An int counter again, since a range may end at 255.
                for (int b = low; b <= high; ++b) set.add(uint8_t(b));
            } else {
                set.add(low);
            }
        }
        return setNode(negate ? complement(set) : set);
    }

    NodePtr atom(int depth) {
        // Reads without a check because sequence() calls this only while more() holds.
        char c = p_[at_++];
        switch (c) {
            case '(': {
                NodePtr node;
                if (more() && peek() == '?') {
                    ++at_;
                    if (!more()) return fail();
                    char kind = p_[at_++];
                    if (kind == ':') {
                        node = makeNode(Node::Kind::group);
                    } else if (kind == '=' || kind == '!') {
                        node = makeNode(Node::Kind::look);
                        node->negative = kind == '!';
                    } else {
                        return fail();
                    }
                } else {
                    node = makeNode(Node::Kind::group);
                    // Numbered before the inside is parsed, so in "((a)b)" the outer group is 1
                    // and the inner one 2.
                    node->capture = ++captures_;
                }
                node->children.push_back(alternation(depth + 1));
                if (!ok_ || !more() || peek() != ')') return fail();
                ++at_;
                return node;
            }
            case '[': return bracket();
            case '.': return makeNode(Node::Kind::any);
            case '^': return makeNode(Node::Kind::lineStart);
            case '$': return makeNode(Node::Kind::lineEnd);
            case '\\': {
                // "\b" and "\B" have to be taken before escape(), which rejects them as unknown
                // letters. Inside brackets they do fail for that reason.
                if (more() && peek() == 'b') {
                    ++at_;
                    return makeNode(Node::Kind::wordBoundary);
                }
                if (more() && peek() == 'B') {
                    ++at_;
                    return makeNode(Node::Kind::notWordBoundary);
                }
                uint8_t byte = 0;
                ByteSet set;
                bool isSet = false;
                if (!escape(byte, set, isSet)) return fail();
                return isSet ? setNode(set) : byteNode(byte);
            }
            // A quantifier met here has nothing in front of it to repeat, as in "*a" or "(+)".
            case '*':
            case '+':
            case '?':
            case ')': return fail();
            default: return byteNode(uint8_t(c));
        }
    }

    std::string_view p_;
    std::vector<ByteSet>& sets_;
    size_t at_ = 0;
    int captures_ = 0;
    bool ok_ = true;
};

// Appends the code of a node and, by recursion, of its children, laid out so that reaching the
// instruction after a node's code means the node matched. Forward targets are unknown at first and
// are patched once the code between is in place. Instructions are addressed by index, because the
// vector may move its storage as it grows.
class Compiler {
public:
    explicit Compiler(std::vector<Instruction>& program) : out_(program) {}

    static constexpr size_t kMaxInstructions = 200000;

    bool emit(const Node& node) {
        // Nested counts multiply: "(?:a{1000}){1000}" asks for a million copies and gives up here
        // soon after 200000. The false travels up through every caller, and the constructor then
        // marks the pattern invalid.
        if (out_.size() > kMaxInstructions) return false;
        switch (node.kind) {
            case Node::Kind::byte: add({Op::byte, node.byte}); return true;
            case Node::Kind::any: add({Op::any}); return true;
            case Node::Kind::set: add({Op::set, 0, node.set}); return true;
            case Node::Kind::lineStart: add({Op::lineStart}); return true;
            case Node::Kind::lineEnd: add({Op::lineEnd}); return true;
            case Node::Kind::wordBoundary: add({Op::wordBoundary}); return true;
            case Node::Kind::notWordBoundary: add({Op::notWordBoundary}); return true;
            case Node::Kind::sequence:
                for (const auto& child : node.children)
                    if (!emit(*child)) return false;
                return true;
            case Node::Kind::group: {
                // Group n owns slots 2n and 2n + 1, its start and its end. Slots 0 and 1 belong to
                // the whole match and are written by the constructor's own saves.
                if (node.capture >= 0) add({Op::save, 0, node.capture * 2});
                if (!emit(*node.children.front())) return false;
                if (node.capture >= 0) add({Op::save, 0, node.capture * 2 + 1});
                return true;
            }
            case Node::Kind::look: {
                size_t look = add({node.negative ? Op::negativeLookAhead : Op::lookAhead});
                // The body runs as a small program with its own match at the end, and the outer
                // thread goes on at y. In "(?=a)b", counting the constructor's save as 0, the look
                // is 1, its body 2, the match 3 and "b" 4, so x is 2 and y is 4.
                out_[look].x = int(out_.size());
                if (!emit(*node.children.front())) return false;
                add({Op::match});
                out_[look].y = int(out_.size());
                return true;
            }
            case Node::Kind::alternation: {
                std::vector<size_t> jumps;
                for (size_t i = 0; i < node.children.size(); ++i) {
                    // Every branch but the last gets a split before it and a jump after it. "a|b"
                    // becomes 0 save, 1 split to 2 or 4, 2 "a", 3 jump to 5, 4 "b", 5 save, 6
                    // match. Earlier branches sit in x and so are tried first.
                    if (i + 1 < node.children.size()) {
                        size_t split = add({Op::split});
                        out_[split].x = int(out_.size());
                        if (!emit(*node.children[i])) return false;
                        jumps.push_back(add({Op::jump}));
                        out_[split].y = int(out_.size());
                    } else if (!emit(*node.children[i])) {
                        return false;
                    }
                }
                for (size_t j : jumps) out_[j].x = int(out_.size());
                return true;
            }
            case Node::Kind::repeat: return repeat(node);
        }
        return false;
    }

private:
    size_t add(Instruction instruction) {
        out_.push_back(instruction);
        return out_.size() - 1;
    }

    // A split that prefers the body when greedy, the way out when lazy.
    void setSplit(size_t split, int body, int out, bool greedy) {
        out_[split].x = greedy ? body : out;
        out_[split].y = greedy ? out : body;
    }

    bool repeat(const Node& node) {
        const Node& body = *node.children.front();
        // The required rounds are plain copies of the body. Copies of a capturing group write the
        // same slots, so the last round that ran decides its span.
        for (int i = 0; i < node.min; ++i)
            if (!emit(body)) return false;
        if (node.max < 0) {
            // The jump after the body returns to this split, which decides on each further round.
            // "a+" becomes 0 save, 1 "a", 2 split to 3 or 5, 3 "a", 4 jump to 2, and goes on at 5.
            size_t split = add({Op::split});
            int bodyStart = int(out_.size());
            if (!emit(body)) return false;
            add({Op::jump, 0, int(split)});
            setSplit(split, bodyStart, int(out_.size()), node.greedy);
            return true;
        }
        std::vector<size_t> splits;
        // Each optional round has its own split, and all of them leave to the same end. "a{2,4}"
        // becomes two plain copies and then split, "a", split, "a". With "{0}" nothing is emitted
        // at all.
        for (int i = node.min; i < node.max; ++i) {
            size_t split = add({Op::split});
            splits.push_back(split);
            out_[split].x = int(out_.size());
            if (!emit(body)) return false;
        }
        int end = int(out_.size());
        // Until now x held the start of the body. It is passed by value, so setSplit() can
        // overwrite it.
        for (size_t split : splits) setSplit(split, out_[split].x, end, node.greedy);
        return true;
    }

    std::vector<Instruction>& out_;
};

}  // namespace

Regex::Regex(std::string_view pattern) {
    Parser parser(pattern, sets_);
    NodePtr root = parser.parse();
    if (root) {
        groups_ = size_t(parser.captures());
        program_.push_back({Op::save, 0, 0});
        Compiler compiler(program_);
        if (compiler.emit(*root)) {
            program_.push_back({Op::save, 0, 1});
            program_.push_back({Op::match});
            valid_ = true;
        }
    }
    // A failed parse or compile may leave some sets and instructions behind. Clearing them gives
    // every invalid pattern the same empty state.
    if (!valid_) {
        program_.clear();
        sets_.clear();
        groups_ = 0;
    }
}

namespace {

// The backtracking stack: a thread to try (pc, position), or a capture slot to restore on the way back.
struct Frame {
    int pc;
    int position;   // for a restore frame: the old value of the slot
    int restoreSlot;  // -1 for a thread
};

}  // namespace

bool Regex::run(std::string_view text, int startPc, size_t start, std::vector<int>* spans,
                std::vector<uint64_t>& visited, size_t depth) const {
    // One column more than the text has bytes, because a thread can also stand at the very end.
    const size_t columns = text.size() + 1;
    auto seen = [&](int pc, int sp) {
        // One bit per state, row by row: with a text of 3 bytes there are 4 columns, and pc 2 at
        // position 3 is bit 2 * 4 + 3 = 11.
        size_t bit = size_t(pc) * columns + size_t(sp);
        uint64_t& word = visited[bit >> 6];
        uint64_t mask = uint64_t{1} << (bit & 63);
        if (word & mask) return true;
        word |= mask;
        return false;
    };
    // The outside of the text counts as no word byte, so a text that begins with a letter has a
    // boundary at 0.
    auto atWordBoundary = [&](int sp) {
        bool before = sp > 0 && isWordByte(uint8_t(text[size_t(sp) - 1]));
        bool after = size_t(sp) < text.size() && isWordByte(uint8_t(text[size_t(sp)]));
        return before != after;
    };
    auto lookAhead = [&](int body, int sp) {
        if (depth > 32) return false;
        // The body needs a fresh set. An earlier look-ahead that succeeded leaves marks on states
        // that led to a match, and a later one sharing them would take those states for failures.
        std::vector<uint64_t> subVisited((program_.size() * columns + 63) / 64, 0);
        // Without spans the save instructions record nothing, so groups inside a look-ahead have
        // no span in the result.
        return run(text, body, size_t(sp), nullptr, subVisited, depth + 1);
    };

    std::vector<Frame> stack;
    stack.push_back({startPc, int(start), -1});
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        if (frame.restoreSlot >= 0) {
            if (spans) (*spans)[size_t(frame.restoreSlot)] = frame.position;
            continue;
        }
        int pc = frame.pc;
        int sp = frame.position;
        // follow one thread until it fails or matches
        while (true) {
            // A state seen before needs no second try, since the run would have returned had it
            // led to a match. This also ends empty rounds: in "(?:a*)*" a round that consumes
            // nothing comes back to the outer split at the same position and stops.
            if (seen(pc, sp)) break;
            const Instruction& in = program_[size_t(pc)];
            bool failed = false;
            switch (in.op) {
                case Op::byte:
                    if (size_t(sp) < text.size() && uint8_t(text[size_t(sp)]) == in.byte) {
                        ++sp;
                        ++pc;
                    } else {
                        failed = true;
                    }
                    break;
                case Op::any:
                    if (size_t(sp) < text.size() && text[size_t(sp)] != '\n' && text[size_t(sp)] != '\r') {
                        ++sp;
                        ++pc;
                    } else {
                        failed = true;
                    }
                    break;
                case Op::set:
                    if (size_t(sp) < text.size() && sets_[size_t(in.x)].has(uint8_t(text[size_t(sp)]))) {
                        ++sp;
                        ++pc;
                    } else {
                        failed = true;
                    }
                    break;
                case Op::split:
                    // The other branch waits on the stack while the preferred one is followed to
                    // its end, which is what makes greedy and lazy differ.
                    stack.push_back({in.y, sp, -1});
                    pc = in.x;
                    break;
                case Op::jump: pc = in.x; break;
                case Op::save:
                    if (spans) {
                        // The old value lies above the branches pushed earlier, so it is back in
                        // its slot before any of them is resumed.
                        stack.push_back({0, (*spans)[size_t(in.x)], in.x});
                        (*spans)[size_t(in.x)] = sp;
                    }
                    ++pc;
                    break;
                // The first thread to arrive wins, not the longest: "a|ab" finds "a" in "ab".
                case Op::match: return true;
                case Op::lineStart:
                    // This is the start of the whole text, not the from of search(), so "^" fails
                    // in any search that begins later.
                    if (sp == 0) ++pc;
                    else failed = true;
                    break;
                case Op::lineEnd:
                    if (size_t(sp) == text.size()) ++pc;
                    else failed = true;
                    break;
                case Op::wordBoundary:
                    if (atWordBoundary(sp)) ++pc;
                    else failed = true;
                    break;
                case Op::notWordBoundary:
                    if (!atWordBoundary(sp)) ++pc;
                    else failed = true;
                    break;
                case Op::lookAhead:
                    if (lookAhead(in.x, sp)) pc = in.y;
                    else failed = true;
                    break;
                case Op::negativeLookAhead:
                    if (!lookAhead(in.x, sp)) pc = in.y;
                    else failed = true;
                    break;
            }
            if (failed) break;
        }
    }
    return false;
}

std::optional<RegexMatch> Regex::search(std::string_view text, size_t from) const {
    // Positions are kept as int in frames and spans, hence the size limit. A from equal to the
    // size is accepted because an empty match can lie at the end.
    if (!valid_ || from > text.size() || text.size() > size_t(INT32_MAX / 2)) return std::nullopt;
    const size_t columns = text.size() + 1;
    std::vector<uint64_t> visited((program_.size() * columns + 63) / 64, 0);
    // Two slots per group and two for the whole match. RegexMatch::has() reads -1 as no span.
    std::vector<int> spans((groups_ + 1) * 2, -1);
    // One visited set serves every start position: whether a state reaches the end of the program does
    // not depend on where the attempt started (there are no back-references).
    for (size_t start = from; start <= text.size(); ++start) {
        if (run(text, 0, start, &spans, visited, 0)) return RegexMatch(std::move(spans));
        std::fill(spans.begin(), spans.end(), -1);
    }
    return std::nullopt;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const {
    // The replacement is copied as it stands, so "$1" has no special meaning. With an invalid
    // pattern search() finds nothing and the text comes back unchanged.
    return replaceAllWith(text, [&](const RegexMatch&) { return std::string(replacement); });
}

}  // namespace glyptane
