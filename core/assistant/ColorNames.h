#pragma once
// ColorNames: the colours a plan may name, with their aliases ("crimson" is Red), and the reading of a
// plan's colour text: a name or alias (any letter case), or "#" followed by 6 or 8 hexadecimal digits.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/Material.h"

namespace glyptane {

struct NamedColor {
    std::string_view name;  // "Red"
    std::string_view hex;   // "#E63946"
    std::vector<std::string_view> aliases;
};

// The 29 colours in table order.
std::span<const NamedColor> colorNames();

// The named colour whose name or alias equals the text ignoring letter case and surrounding blanks.
const NamedColor* findNamedColor(std::string_view text);

struct ResolvedColor {
    std::string name;  // the table name, or "#" + the hex digits in upper case
    ColorRGBA color;
};
// A colour text as a material name and colour, or nullopt when it is neither a name nor a hex colour.
std::optional<ResolvedColor> resolveColor(std::string_view text);

}  // namespace glyptane
