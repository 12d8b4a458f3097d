/*
 * Parses a version by cutting optional parts off the end, build metadata first and then
 * pre-release, until only the three numbers remain. Each part is validated as it is cut, and the
 * first failure rejects the whole text. toString joins the parts again in the same order.
 */
#include "config/semver.hpp"

#include <charconv>

namespace trellune {
namespace {

bool isIdentChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool isNumeric(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

// A numeric field: digits, no leading zero, fits in 64 bits.
bool parseNumber(std::string_view s, std::uint64_t& out) {
  // The digit check also refuses an empty field, so "1..3" fails here; "0" passes and "01" does
  // not.
  if (!isNumeric(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // 18446744073709551616, one above the 64-bit maximum, is refused through `ec`.
  return ec == std::errc() && ptr == s.data() + s.size();
}

// Dot-separated identifiers; pre-release forbids leading zeros in numbers.
bool validIdentifiers(std::string_view s, bool preRelease) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    auto dot = s.find('.', start);
    auto part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (!isIdentChar(c)) return false;
    // "1.0.0-01" is refused, while "1.0.0-01a" passes as not purely numeric and "1.0.0+01" passes
    // as build metadata.
    if (preRelease && isNumeric(part) && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  const auto invalid = fail("invalid semantic version: \"" + std::string(text) + "\"");
  SemVer v;
  auto core = text;
  // The plus must be cut before the dash is sought, because build metadata may hold dashes:
  // "1.2.3+a-b" has no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!validIdentifiers(v.build, false)) return invalid;
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.preRelease = std::string(core.substr(dash + 1));
    if (!validIdentifiers(v.preRelease, true)) return invalid;
    core = core.substr(0, dash);
  }
  auto dot1 = core.find('.');
  auto dot2 = dot1 == std::string_view::npos ? dot1 : core.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return invalid;
  if (!parseNumber(core.substr(0, dot1), v.major) || !parseNumber(core.substr(dot1 + 1, dot2 - dot1 - 1), v.minor) ||
      !parseNumber(core.substr(dot2 + 1), v.patch))
    return invalid;
  return v;
}

std::string SemVer::toString() const {
  auto out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!preRelease.empty()) out += "-" + preRelease;
  if (!build.empty()) out += "+" + build;
  return out;
}

}  // namespace trellune
