/*
 * Draws the invoke key from the system's random source, encodes it as text and compares candidates
 * with it.
 */
#include "bridge/invoke_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "bridge/z85.hpp"

namespace trellune {

Result<InvokeKey> InvokeKey::generate() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop asks
    // for the rest.
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("could not read the system random source: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  return InvokeKey(*z85Encode(bytes));
}

bool InvokeKey::matches(std::string_view candidate) const {
  if (candidate.size() != text_.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered and judged only after the last byte; the size check above keeps
  // candidate[i] in range.
  for (std::size_t i = 0; i < text_.size(); ++i) diff |= static_cast<unsigned char>(text_[i] ^ candidate[i]);
  return diff == 0;
}

}  // namespace trellune
