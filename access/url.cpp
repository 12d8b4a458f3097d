/*
 * Turns address text into a Url whose parts are in one normal form, so that callers can compare
 * scheme, host and port directly. parseUrl works from left to right: it cuts off the scheme, takes
 * the authority in a way that depends on that scheme, then path, query and fragment, each step
 * removing what it used from the remaining text. Hosts go through parseHost, which sends numeric
 * ones to the IPv4 or IPv6 parser. The first error ends the parse and no partial Url is returned;
 * href() joins the parts again.
 */
#include "access/url.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <vector>

#include "access/url_text.hpp"

namespace trellune {
namespace {

// The parser's refusals: each text once, all of kind Parse.
constexpr std::string_view kNoScheme = "URL has no scheme";
constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
constexpr std::string_view kForbiddenInHost = "forbidden code point in host";
constexpr std::string_view kInvalidPort = "invalid port";

Error urlError(std::string_view text) { return fail(std::string(text), ErrorKind::Parse); }

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that isHexDigit accepts: 'F' gives 'f' - 'a' + 10 = 15. Anything else gives
// a meaningless number.
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  return asciiLower(c) - 'a' + 10;
}

std::string percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An incomplete or malformed escape stays as it is. Decoding runs once, so "%2541" becomes
    // "%41" and not "A".
    if (s[i] == '%' && i + 2 < s.size() && isHexDigit(s[i + 1]) && isHexDigit(s[i + 2])) {
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Returns at least one part, an empty one for empty input, so callers may use back() unchecked.
// Empty parts are kept: "a..b" gives "a", "" and "b". The parts are views into s, which must
// outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return parts;
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or leading-zero
// octal. Values are capped so that overflow cannot wrap.
std::optional<std::uint64_t> parseIpv4Number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // "0x10" is 16 and "010" is 8, while "08" is refused because 8 is no octal digit. A bare "0x"
  // leaves no digits and counts as 0.
  unsigned radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : s) {
    unsigned digit = 0;
    if (radix == 16 && isHexDigit(c)) {
      digit = static_cast<unsigned>(hexValue(c));
    } else if (isDigit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // The cap lies above the largest limit parseIpv4 applies, 2^32, so a capped number is still
    // refused there.
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
  }
  return value;
}

std::vector<std::string_view> ipv4Parts(std::string_view host) {
  auto parts = split(host, '.');
  // One trailing dot is allowed, so "1.2.3.4." has four parts. The size test keeps the list from
  // becoming empty.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

bool endsInNumber(std::string_view host) {
  const auto parts = ipv4Parts(host);
  const auto last = parts.back();
  if (last.empty()) return false;
  bool allDigits = true;
  for (char c : last) allDigits = allDigits && isDigit(c);
  // A last part made of digits counts even if it is no valid number: "example.09" is sent to
  // parseIpv4 and fails there instead of passing as a name.
  return allDigits || parseIpv4Number(last).has_value();
}

Result<std::string> parseIpv4(std::string_view host) {
  const auto parts = ipv4Parts(host);
  if (parts.size() > 4) return urlError(kInvalidIpv4);
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    const auto number = parseIpv4Number(part);
    if (!number) return urlError(kInvalidIpv4);
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return urlError(kInvalidIpv4);
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return urlError(kInvalidIpv4);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>((address >> 24) & 0xFF),
                static_cast<unsigned>((address >> 16) & 0xFF), static_cast<unsigned>((address >> 8) & 0xFF),
                static_cast<unsigned>(address & 0xFF));
  return std::string(text);
}

Result<std::string> parseIpv6(std::string_view inner) {
  if (inner.empty()) return urlError(kInvalidIpv6);
  // Checked before GLib sees the text, so a zone suffix such as "%eth0" is refused here.
  for (char c : inner)
    if (!isHexDigit(c) && c != ':' && c != '.') return urlError(kInvalidIpv6);
  const std::string text(inner);
  g_autoptr(GInetAddress) address = g_inet_address_new_from_string(text.c_str());
  if (!address || g_inet_address_get_family(address) != G_SOCKET_FAMILY_IPV6) return urlError(kInvalidIpv6);
  // Writing the parsed address back gives different spellings one form: "0:0:0:0:0:0:0:1" becomes
  // "::1".
  g_autofree gchar* serialised = g_inet_address_to_string(address);
  return "[" + asciiLowercase(serialised) + "]";
}

Result<std::string> parseHost(std::string_view input, bool special) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return urlError(kInvalidIpv6);
    return parseIpv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    // Hosts of other schemes are neither decoded nor lower-cased, so "Foo" and "foo" stay
    // different hosts.
    for (char c : input)
      if (isForbiddenHostCodePoint(static_cast<unsigned char>(c))) return urlError(kForbiddenInHost);
    return percentEncode(input, EncodeSet::C0Control);
  }
  const std::string decoded = percentDecode(input);
  // With an explicit length the validation also fails on a NUL byte, so "%00" cannot cut the name
  // short at the c_str() call below.
  if (!g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr))
    return urlError("host is not valid UTF-8");
  std::string ascii = decoded;
  bool nonAscii = false;
  for (char c : decoded) nonAscii = nonAscii || static_cast<unsigned char>(c) >= 0x80;
  if (nonAscii) {
    g_autofree gchar* converted = g_hostname_to_ascii(decoded.c_str());
    if (!converted) return urlError("invalid international host name");
    ascii = converted;
  }
  ascii = asciiLowercase(ascii);
  if (ascii.empty()) return urlError("empty host");
  // Tested after decoding and conversion, so an escaped character meets the same rule as one
  // written plainly.
  for (char c : ascii) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || isForbiddenDomainCodePoint(u)) return urlError(kForbiddenInHost);
  }
  if (endsInNumber(ascii)) return parseIpv4(ascii);
  return ascii;
}

Result<std::optional<std::uint16_t>> parsePort(std::string_view text, std::string_view scheme) {
  if (text.empty()) return std::optional<std::uint16_t>{};
  std::uint32_t value = 0;
  for (char c : text) {
    if (!isDigit(c)) return urlError(kInvalidPort);
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Tested after each digit, so value stays far below the 32-bit limit however long the text is.
    if (value > 65535) return urlError(kInvalidPort);
  }
  const auto port = static_cast<std::uint16_t>(value);
  // A port equal to the scheme's default is stored as none, so an address reads the same with or
  // without it.
  if (defaultPort(scheme) == port) return std::optional<std::uint16_t>{};
  return std::optional<std::uint16_t>{port};
}

bool isSingleDot(std::string_view s) { return s == "." || asciiLowercase(s) == "%2e"; }
bool isDoubleDot(std::string_view s) {
  const auto l = asciiLowercase(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Resolves "." and ".." segments and encodes the rest; `text` starts with a
// slash or is empty.
std::string normalisePath(std::string_view text, bool special) {
  if (text.empty()) return special ? "/" : "";
  std::string unified(text.substr(1));
  if (special)
    for (char& c : unified)
      if (c == '\\') c = '/';
  // The segments are views into unified, which must stay unchanged while they are used.
  const auto segments = split(unified, '/');
  std::vector<std::string> out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const bool last = i + 1 == segments.size();
    // "/a/b/../c" drops "b" and gives "/a/c"; a ".." at the root has nothing to drop and is
    // ignored. As the last segment it leaves an empty one, so "/a/b/.." gives "/a/" with its
    // closing slash.
    if (isDoubleDot(segments[i])) {
      if (!out.empty()) out.pop_back();
      if (last) out.emplace_back();
    } else if (isSingleDot(segments[i])) {
      if (last) out.emplace_back();
    } else {
      out.push_back(percentEncode(segments[i], EncodeSet::Path));
    }
  }
  std::string path;
  for (const auto& segment : out) path += "/" + segment;
  return path.empty() ? "/" : path;
}

}  // namespace

bool isSpecialScheme(std::string_view scheme) {
  for (const auto& s : kSpecialSchemes)
    if (s.name == scheme) return true;
  return false;
}

std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
  for (const auto& s : kSpecialSchemes)
    if (s.name == scheme) return s.port;
  return std::nullopt;
}

bool Url::isSpecial() const { return isSpecialScheme(scheme_); }

std::string Url::origin() const {
  if (!isSpecial() || scheme_ == "file") return "null";
  std::string text = scheme_ + "://" + host_;
  if (port_) text += ":" + std::to_string(*port_);
  return text;
}

std::string Url::href() const {
  std::string text = scheme_ + ":";
  if (hasHost_) {
    text += "//";
    if (!username_.empty() || !password_.empty()) {
      text += username_;
      if (!password_.empty()) text += ":" + password_;
      text += "@";
    }
    text += host_;
    if (port_) text += ":" + std::to_string(*port_);
  } else if (!opaquePath_ && path_.starts_with("//")) {
    // Without a host, a path whose first segment is empty would read back
    // as an authority; "/." keeps it a path (the parser drops the ".").
    text += "/.";
  }
  text += path_;
  // An empty query is present but has no text, so a lone "?" survives; the fragment works the same
  // way.
  if (query_) text += "?" + *query_;
  if (fragment_) text += "#" + *fragment_;
  return text;
}

Result<Url> parseUrl(std::string_view text) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines
  // anywhere are dropped.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string input;
  input.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
  std::string_view s = input;

  // There is no base address to resolve against, so a relative reference such as "/a" is refused.
  if (s.empty() || !isAlpha(s[0])) return urlError(kNoScheme);
  std::size_t i = 1;
  while (i < s.size() && (isAlpha(s[i]) || isDigit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
  if (i >= s.size() || s[i] != ':') return urlError(kNoScheme);

  Url url;
  // Has to be set before isSpecial() is called, which reads scheme_.
  url.scheme_ = asciiLowercase(s.substr(0, i));
  std::string_view rest = s.substr(i + 1);
  const bool special = url.isSpecial();
  const auto isSlash = [special](char c) { return c == '/' || (special && c == '\\'); };
  const std::string_view authorityEnd = special ? std::string_view("/\\?#") : std::string_view("/?#");

  const auto parseAuthority = [&](std::string_view authority, bool hostRequired) -> Status {
    url.hasHost_ = true;
    // The last "@" ends the credentials: in "a@b@host" the user name is "a@b", stored encoded, and
    // the host is "host".
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
      const auto userinfo = authority.substr(0, at);
      const auto colon = userinfo.find(':');
      url.username_ = percentEncode(userinfo.substr(0, colon), EncodeSet::Userinfo);
      if (colon != std::string_view::npos)
        url.password_ = percentEncode(userinfo.substr(colon + 1), EncodeSet::Userinfo);
      authority.remove_prefix(at + 1);
      if (authority.empty()) return urlError("URL has credentials but no host");
    }
    std::size_t colon = std::string_view::npos;
    bool inBrackets = false;
    // Finds the first colon outside brackets, so in "[::1]:8080" the colons of the address are
    // passed over and the port is "8080".
    for (std::size_t k = 0; k < authority.size() && colon == std::string_view::npos; ++k) {
      if (authority[k] == '[')
        inBrackets = true;
      else if (authority[k] == ']')
        inBrackets = false;
      else if (authority[k] == ':' && !inBrackets)
        colon = k;
    }
    const auto hostText = authority.substr(0, colon);
    if (hostText.empty()) {
      if (hostRequired || colon != std::string_view::npos) return urlError("URL has no host");
      return okStatus();
    }
    TRELLUNE_TRY(url.host_, parseHost(hostText, special));
    if (colon != std::string_view::npos) {
      TRELLUNE_TRY(url.port_, parsePort(authority.substr(colon + 1), url.scheme_));
    }
    return okStatus();
  };

  if (url.scheme_ == "file") {
    url.hasHost_ = true;
    if (rest.size() >= 2 && isSlash(rest[0]) && isSlash(rest[1])) {
      rest.remove_prefix(2);
      const auto end = std::min(rest.find_first_of(authorityEnd), rest.size());
      const auto hostText = rest.substr(0, end);
      rest.remove_prefix(end);
      if (!hostText.empty()) {
        TRELLUNE_TRY(auto host, parseHost(hostText, true));
        if (host != "localhost") url.host_ = std::move(host);
      }
    }
    // Refuses "file:a". After a host was cut off, the rest is empty or starts with a character
    // that passes.
    if (!rest.empty() && !isSlash(rest[0]) && rest[0] != '?' && rest[0] != '#') return urlError("file URL has no path");
  } else if (special) {
    while (!rest.empty() && isSlash(rest[0])) rest.remove_prefix(1);
    const auto end = std::min(rest.find_first_of(authorityEnd), rest.size());
    const auto authority = rest.substr(0, end);
    rest.remove_prefix(end);
    TRELLUNE_CHECK(parseAuthority(authority, true));
  } else if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto end = std::min(rest.find_first_of(authorityEnd), rest.size());
    const auto authority = rest.substr(0, end);
    rest.remove_prefix(end);
    TRELLUNE_CHECK(parseAuthority(authority, false));
  } else if (rest.empty() || rest[0] != '/') {
    // Without a leading slash the path is opaque: it is encoded but not split, so dots in
    // "mailto:a/../b" stay.
    const auto end = std::min(rest.find_first_of("?#"), rest.size());
    url.path_ = percentEncode(rest.substr(0, end), EncodeSet::C0Control);
    url.opaquePath_ = true;
    rest.remove_prefix(end);
  }

  if (!url.opaquePath_) {
    // The rest is empty or starts with a slash, "?" or "#" here, so normalisePath gets the form it
    // needs.
    const auto end = std::min(rest.find_first_of("?#"), rest.size());
    url.path_ = normalisePath(rest.substr(0, end), special);
    rest.remove_prefix(end);
  }
  if (rest.starts_with('?')) {
    // A "?" after the "#" belongs to the fragment, which is why the query ends at the first "#".
    const auto end = std::min(rest.find('#'), rest.size());
    url.query_ = percentEncode(rest.substr(1, end - 1), special ? EncodeSet::SpecialQuery : EncodeSet::Query);
    rest.remove_prefix(end);
  }
  if (rest.starts_with('#')) url.fragment_ = percentEncode(rest.substr(1), EncodeSet::Fragment);
  return url;
}

}  // namespace trellune
