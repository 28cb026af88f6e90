#pragma once
// UTF-8 decoding with replacement: text arriving at the call boundary is read the way a string decoder
// reads bytes, each invalid sequence becoming U+FFFD, so everything past the boundary holds valid UTF-8.
#include <string>
#include <string_view>

namespace glyptane::utf8 {

bool isValid(std::string_view bytes);

// bytes itself when valid (no copy); otherwise the repaired text, built in storage.
std::string_view decode(std::string_view bytes, std::string& storage);

}  // namespace glyptane::utf8
