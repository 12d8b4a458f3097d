// A byte buffer: raw request bodies, raw replies, pixels, embedded data.
#pragma once

#include <cstdint>
#include <vector>

namespace trellune {

using Bytes = std::vector<std::uint8_t>;

}  // namespace trellune
