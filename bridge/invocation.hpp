// One command invocation as either transport hands it to the dispatcher,
// with the header lookup and JSON reading both transports share.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "bridge/command.hpp"

namespace trellune {

struct CommandInvocation {
  std::string command;  // the command key as sent
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string url;  // the invoking page: Origin header or the web view's address
  InvocationBody body;
  HeaderList headers;
  std::string invokeKey;
  bool schemeBlocked = false;  // the page fell back to posted messages
};

// The value of the first header named `name` (ASCII case-insensitive).
const std::string* findHeader(const HeaderList& headers, std::string_view name);

// The invoking document's token: the value of its document-token header,
// empty when it has none.
std::string_view documentTokenOf(const HeaderList& headers);

// Whether `value` is visible ASCII, space and tab included.
bool isVisibleAscii(std::string_view value);

// A decimal u32 with an optional leading "+"; nothing for any other text,
// including overflow.
std::optional<std::uint32_t> parseDecimalU32(std::string_view text);

// Nesting deeper than this is refused by readJson.
inline constexpr int kMaxJsonDepth = 128;

// Parses JSON text, keeping the members of each object in the order the
// text gives them (a repeated key keeps its first place and its last value,
// found in O(n log n)); the error is the parser's own message, of kind
// Parse, or of kind TooLarge past kMaxJsonDepth.
Result<nlohmann::ordered_json> readJson(std::string_view text);

}  // namespace trellune
