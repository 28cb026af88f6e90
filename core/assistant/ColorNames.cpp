/*
 * Reads a plan's colour text against a fixed table and, failing that, as hex digits.
 * resolveColor() trims the text, asks findNamedColor() first and falls back to parseHex(), which
 * also decodes the table's own hex strings, so both kinds of colour come out of the same
 * conversion. The table is not changed once it is built.
 */
#include "core/assistant/ColorNames.h"

namespace glyptane {

namespace {

// Covers ASCII letters only and so does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Returns a view into the caller's text, without a copy.
std::string_view trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
    return t;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "#" followed by 6 or 8 hex digits, as a colour (alpha 1 when there are 6).
std::optional<ColorRGBA> parseHex(std::string_view t) {
    if (t.size() != 7 && t.size() != 9) return std::nullopt;
    if (t[0] != '#') return std::nullopt;
    float channels[4] = {0, 0, 0, 1};
    // Each pass reads one pair of digits after the #. For #FF8800 the pairs give 255, 136 and 0,
    // so the channels are 1, about 0.533 and 0; with 6 digits the loop ends before the fourth
    // channel and alpha stays 1.
    for (size_t i = 0; i + 1 < t.size(); i += 2) {
        int hi = hexDigit(t[1 + i]), lo = hexDigit(t[2 + i]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channels[i / 2] = float(hi * 16 + lo) / 255.0f;
    }
    return ColorRGBA{channels[0], channels[1], channels[2], channels[3]};
}

const std::vector<NamedColor>& table() {
    // Static storage keeps the span and the pointers handed out below valid for the whole program.
    static const std::vector<NamedColor> colors = {
        {"Red", "#E63946", {"scarlet", "crimson"}},
        {"Blue", "#3A86FF", {}},
        {"Green", "#4CAF50", {}},
        {"Yellow", "#F6D55C", {}},
        {"Orange", "#F4A261", {}},
        {"Purple", "#8E44AD", {"violet"}},
        {"Pink", "#F8A5C2", {}},
        {"White", "#F5F5F5", {"snow"}},
        {"Black", "#222222", {}},
        {"Grey", "#8D8D8D", {"gray"}},
        {"Brown", "#8B5A2B", {"chocolate", "wood", "wooden"}},
        {"Gold", "#D4AF37", {"golden"}},
        {"Silver", "#C0C0C0", {"chrome", "steel"}},
        {"Teal", "#2A9D8F", {}},
        {"Cyan", "#00BCD4", {"aqua"}},
        {"Navy", "#1D3557", {"navy blue"}},
        {"Lime", "#A7C957", {"lime green"}},
        {"Coral", "#FF6B60", {}},
        {"Beige", "#E8D8B8", {"cream"}},
        {"Tan", "#D2B48C", {}},
        {"Maroon", "#800000", {"burgundy"}},
        {"Olive", "#808000", {}},
        {"Turquoise", "#40E0D0", {}},
        {"Magenta", "#FF00FF", {"fuchsia"}},
        {"Lavender", "#B8A1E3", {"lilac"}},
        {"Mint", "#98E2C6", {}},
        {"Sky Blue", "#87CEEB", {"sky", "light blue"}},
        {"Dark Green", "#1B5E20", {"forest green"}},
        {"Clay", "#E9C9A8", {}},
    };
    return colors;
}

}  // namespace

std::span<const NamedColor> colorNames() { return table(); }

const NamedColor* findNamedColor(std::string_view text) {
    text = trimmed(text);
    for (const NamedColor& c : table()) {
        if (equalsIgnoringCase(c.name, text)) return &c;
        for (std::string_view alias : c.aliases)
            if (equalsIgnoringCase(alias, text)) return &c;
    }
    return nullptr;
}

std::optional<ResolvedColor> resolveColor(std::string_view text) {
    text = trimmed(text);
    if (const NamedColor* named = findNamedColor(text)) {
        auto color = parseHex(named->hex);
        // The result is used without a test, so a table row must hold # and 6 or 8 hex digits.
        return ResolvedColor{std::string(named->name), *color};
    }
    if (auto color = parseHex(text)) {
        std::string name = "#";
        // parseHex() has accepted the text, so there is a # to skip; #ff8800 is named #FF8800.
        for (char c : text.substr(1)) name.push_back(c >= 'a' && c <= 'f' ? char(c - 'a' + 'A') : c);
        return ResolvedColor{name, *color};
    }
    return std::nullopt;
}

}  // namespace glyptane
