// Z85: an encoding of whole 4-byte groups decodes back to the input, and
// uses only the alphabet.
#include <string>

#include "bridge/z85.hpp"
#include "tests/fuzz/fuzz_input.hpp"

using namespace trellune;

namespace {
constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto encoded = z85Encode(std::span(data, size));
  fuzz::check(encoded.has_value() == (size % 4 == 0), "only whole 4-byte groups encode");
  if (!encoded) return 0;
  fuzz::check(encoded->size() == size / 4 * 5, "five characters per group");
  for (std::size_t i = 0; i < encoded->size(); i += 5) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      const auto digit = kAlphabet.find((*encoded)[i + k]);
      fuzz::check(digit != std::string_view::npos, "only alphabet characters");
      value = value * 85 + digit;
    }
    const std::size_t at = i / 5 * 4;
    const std::uint64_t original = std::uint64_t{data[at]} << 24 | std::uint64_t{data[at + 1]} << 16 |
                                   std::uint64_t{data[at + 2]} << 8 | data[at + 3];
    fuzz::check(value == original, "each group decodes to its bytes");
  }
  return 0;
}
