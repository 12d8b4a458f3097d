// The fallback transport's message: one JSON object posted through the
// script message handler, turned into a CommandInvocation.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "bridge/invocation.hpp"

namespace trellune {

// The longest posted message accepted, in UTF-16 code units as the page's
// string counts them; the transport refuses a longer one, with
// postedMessageTooLargeText(), before copying it out of the engine.
inline constexpr std::size_t kMaxPostedMessageLength = std::size_t{64} << 20;

// "posted message too large: the limit is 64 Mi characters"
std::string postedMessageTooLargeText();

// Parses a posted message. `url` is the posting web view's current address.
// Fields: cmd (string), callback and error (u32), payload (any JSON value),
// options (optional object with optional customProtocolIpcBlocked and
// headers), and the invoke-key field (string). The error is the first
// thing wrong: text that is not JSON (Parse, or TooLarge when nested too
// deeply, with the reader's text) or a missing or mistyped field (Invalid).
Result<CommandInvocation> parsePostedMessage(std::string_view text, std::string url);

}  // namespace trellune
