// An absolute URL parsed the way a browser parses it, so that origin checks
// see the same scheme, host and port as the web engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace trellune {

class Url {
 public:
  // Lowercase scheme without the ":".
  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // Lowercase ASCII host (punycode for international names, "[...]" for
  // IPv6, dotted decimal for IPv4); empty when the URL has none.
  const std::string& host() const { return host_; }
  bool hasHost() const { return hasHost_; }
  // The port, absent when none was given or when it is the scheme's default.
  std::optional<std::uint16_t> port() const { return port_; }
  std::string portText() const { return port_ ? std::to_string(*port_) : std::string(); }
  // The path; "/" at least for the special schemes, opaque text for URLs
  // such as "about:blank".
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // Whether the scheme is one of http, https, ws, wss, ftp and file.
  bool isSpecial() const;
  // "scheme://host[:port]" for http, https, ws, wss and ftp; "null" otherwise.
  std::string origin() const;
  // The whole URL, serialised.
  std::string href() const;

 private:
  friend Result<Url> parseUrl(std::string_view text);

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::string host_;
  bool hasHost_ = false;
  std::optional<std::uint16_t> port_;
  std::string path_;
  bool opaquePath_ = false;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses an absolute URL; a relative reference or any invalid part is an
// error of kind Parse.
Result<Url> parseUrl(std::string_view text);

// The default port of a special scheme, if it has one.
std::optional<std::uint16_t> defaultPort(std::string_view scheme);

// Whether `scheme` (lowercase) is a special scheme.
bool isSpecialScheme(std::string_view scheme);

}  // namespace trellune
