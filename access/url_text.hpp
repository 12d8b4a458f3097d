// The pieces of URL text that the URL parser and the URL pattern compiler
// both read: the special schemes and their default ports, the
// percent-encode sets, the code points a host may not hold, and ASCII
// lower-casing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trellune {

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> port;
};

inline constexpr std::array<SpecialScheme, 6> kSpecialSchemes = {{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

// Percent-encode sets, from the smallest to the largest.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool needsEncoding(unsigned char c, EncodeSet set);
// Each byte of `s` that `set` holds as "%XX" (upper-case hexadecimal).
std::string percentEncode(std::string_view s, EncodeSet set);

// A code point that no host may hold.
bool isForbiddenHostCodePoint(unsigned char c);
// A code point that no domain may hold: the host's, C0 controls, "%" and DEL.
bool isForbiddenDomainCodePoint(unsigned char c);

char asciiLower(char c);
std::string asciiLowercase(std::string_view s);

}  // namespace trellune
