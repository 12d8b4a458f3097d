// Turns one POST on the bridge's "ipc" scheme into a CommandInvocation, or
// into the text of the first thing wrong with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/command.hpp"
#include "bridge/invocation.hpp"
#include "base/result.hpp"

namespace trellune {

struct SchemeRequest {
  std::string method;
  std::string path;  // the URL path as sent, still percent-encoded
  HeaderList headers;
  Bytes body;
};

// A MIME type: lowercase type and subtype, parameters in order with
// lowercase names. Two types are equal when all three are.
struct MimeType {
  std::string type;
  std::string subtype;
  std::vector<std::pair<std::string, std::string>> parameters;

  std::string text() const;
  bool operator==(const MimeType&) const = default;
};

std::optional<MimeType> parseMimeType(std::string_view text);

// Percent-decodes `text` and replaces every invalid UTF-8 sequence by U+FFFD.
// A "%" not followed by two hex digits stays as it is.
std::string percentDecodeLossy(std::string_view text);

// Replaces every maximal invalid UTF-8 subpart by U+FFFD.
std::string toValidUtf8(std::string_view bytes);

// Parses a POST request: command key, content type, invoke key, Origin,
// callback id, error id and body, in that order, stopping at the first
// failure, whose text the request is answered with.
Result<CommandInvocation> parseSchemeRequest(const SchemeRequest& request);

}  // namespace trellune
