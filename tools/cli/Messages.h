#pragma once
// The command line's words for the core's error and note keys (the same texts the front end shows), with
// the arguments filled into the placeholders {0}, {1}, ...
#include <string>
#include <string_view>
#include <vector>

namespace glyptane::cli {

// The text for a key; an unknown key reads "Something went wrong (key)."
std::string messageText(std::string_view key, const std::vector<std::string>& args);

}  // namespace glyptane::cli
