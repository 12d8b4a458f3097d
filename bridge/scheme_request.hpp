// Turns one POST on the bridge's "ipc" scheme into a CommandInvocation, or
// into the first thing wrong with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "bridge/command.hpp"
#include "bridge/invocation.hpp"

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

// The largest request body the scheme accepts. Bodies are read into memory
// whole before dispatch, so a larger one is refused, with
// bodyTooLargeText(), as soon as it is seen to be larger.
inline constexpr std::size_t kMaxSchemeBodyBytes = std::size_t{64} << 20;

// "request body too large: the limit is 64 MiB"
std::string bodyTooLargeText();

// Parses a POST request: command key, content type, invoke key, Origin,
// callback id, error id and body, in that order, stopping at the first
// failure, whose text the request is answered with: a header or content
// type of the wrong shape is Invalid, a body past kMaxSchemeBodyBytes
// TooLarge, and a JSON body that does not read fails as readJson does. A raw
// body is moved into the invocation, not copied.
Result<CommandInvocation> parseSchemeRequest(SchemeRequest request);

}  // namespace trellune
