// Z85 encoding (the standard's 85-character alphabet) of byte strings whose
// length is a multiple of 4.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace trellune {

// Empty optional when the length is not a multiple of 4.
std::optional<std::string> z85Encode(std::span<const std::uint8_t> bytes);

}  // namespace trellune
