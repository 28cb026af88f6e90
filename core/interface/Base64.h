#pragma once
// Standard base64 (RFC 4648, with padding).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glyptane::base64 {

std::string encode(std::span<const uint8_t> bytes);
// nullopt when the text is not base64 (white space is skipped; padding is optional).
std::optional<std::vector<uint8_t>> decode(std::string_view text);

}  // namespace glyptane::base64
