// The fallback transport's message: one JSON object posted through the
// script message handler, turned into a CommandInvocation.
#pragma once

#include <string>
#include <string_view>

#include "bridge/invocation.hpp"
#include "base/result.hpp"

namespace trellune {

// Parses a posted message. `url` is the posting web view's current address.
// Fields: cmd (string), callback and error (u32), payload (any JSON value),
// options (optional object with optional customProtocolIpcBlocked and
// headers), and the invoke-key field (string). The error is the parser's
// text.
Result<CommandInvocation> parsePostedMessage(std::string_view text, std::string url);

}  // namespace trellune
