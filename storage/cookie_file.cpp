/*
 * Converts between cookie records and tab-separated text with one cookie per line. Reading works
 * line by line: parseLine yields nothing for a comment or a malformed line, and parseCookieFile
 * carries on with the next. Writing leaves out cookies that representable rejects, since their
 * text would break the line layout or read back as something else. Both directions share the
 * HttpOnly prefix and the same-site table.
 */
#include "storage/cookie_file.hpp"

#include <array>
#include <charconv>
#include <optional>

namespace trellune {
namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

struct SameSiteName {
  SameSite value;
  std::string_view text;
};
constexpr std::array<SameSiteName, 3> kSameSiteNames{{
    {SameSite::None, "None"},
    {SameSite::Lax, "Lax"},
    {SameSite::Strict, "Strict"},
}};

std::optional<SameSite> sameSiteFrom(std::string_view text) {
  for (const auto& entry : kSameSiteNames)
    if (entry.text == text) return entry.value;
  return std::nullopt;
}

std::string_view sameSiteText(SameSite value) {
  for (const auto& entry : kSameSiteNames)
    if (entry.value == value) return entry.text;
  return "None";
}

std::optional<bool> flagFrom(std::string_view text) {
  if (text == "TRUE") return true;
  if (text == "FALSE") return false;
  return std::nullopt;
}

// Keeps empty fields, so positions stay fixed: "a\t\tb" gives "a", "" and "b". The views point
// into the caller's text.
std::vector<std::string_view> splitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    auto tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

std::optional<CookieRecord> parseLine(std::string_view line) {
  CookieRecord cookie;
  // The prefix itself begins with '#', so it is tested before the comment check, which would
  // otherwise drop these cookies. "#HttpOnly_host" leaves "host" as the domain.
  if (line.starts_with(kHttpOnlyPrefix)) {
    cookie.httpOnly = true;
    line.remove_prefix(kHttpOnlyPrefix.size());
  } else if (line.starts_with('#')) {
    return std::nullopt;
  }
  const auto fields = splitTabs(line);
  // Seven fields are a line without same-site, which leaves the record's default in place.
  if (fields.size() != 7 && fields.size() != 8) return std::nullopt;
  cookie.domain = fields[0];
  cookie.path = fields[2];
  auto secure = flagFrom(fields[3]);
  // The subdomain flag must be valid but is not stored; formatCookieMirror derives it from the
  // domain's leading dot.
  if (cookie.domain.empty() || cookie.path.empty() || !flagFrom(fields[1]) || !secure) return std::nullopt;
  cookie.secure = *secure;
  const auto expires = fields[4];
  auto [end, error] = std::from_chars(expires.data(), expires.data() + expires.size(), cookie.expires);
  // The number must fill the field: "12x" stops at the x and is rejected, as is an empty field.
  if (error != std::errc() || end != expires.data() + expires.size()) return std::nullopt;
  cookie.name = fields[5];
  cookie.value = fields[6];
  if (fields.size() == 8) {
    auto sameSite = sameSiteFrom(fields[7]);
    if (!sameSite) return std::nullopt;
    cookie.sameSite = *sameSite;
  }
  return cookie;
}

// The explicit length 4 keeps the NUL in the set; without it the view would end before the NUL.
bool plainField(std::string_view field) { return field.find_first_of(std::string_view("\t\r\n\0", 4)) == field.npos; }

}  // namespace

CookieFile parseCookieFile(std::string_view text) {
  CookieFile file;
  file.isMirror = text.starts_with(kCookieMirrorMark);
  while (!text.empty()) {
    auto newline = text.find('\n');
    auto line = text.substr(0, newline);
    // A last line without a newline empties the text; npos + 1 would wrap to 0, remove nothing and
    // loop forever.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (auto cookie = parseLine(line)) file.cookies.push_back(std::move(*cookie));
  }
  return file;
}

// A leading '#' in the domain would read back as a comment or as the HttpOnly prefix. Name and
// value may be empty, as parseLine accepts both.
bool representable(const CookieRecord& cookie) {
  return !cookie.domain.empty() && !cookie.path.empty() && plainField(cookie.domain) && plainField(cookie.path) &&
         plainField(cookie.name) && plainField(cookie.value) && !cookie.domain.starts_with('#');
}

std::string formatCookieMirror(std::span<const CookieRecord> cookies) {
  // The mark goes first because parseCookieFile looks for it only at the very start of the text.
  std::string out(kCookieMirrorMark);
  out += ": a copy of the shell's cookie store, rewritten whenever it changes.\n";
  out += "# One cookie per line: domain, subdomains, path, secure, expiry, name, value, same-site.\n\n";
  for (const auto& cookie : cookies) {
    if (!representable(cookie)) continue;
    if (cookie.httpOnly) out += kHttpOnlyPrefix;
    out += cookie.domain;
    out += cookie.domain.starts_with('.') ? "\tTRUE\t" : "\tFALSE\t";
    out += cookie.path;
    out += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
    out += std::to_string(cookie.expires);
    out += '\t';
    out += cookie.name;
    out += '\t';
    out += cookie.value;
    out += '\t';
    out += sameSiteText(cookie.sameSite);
    out += '\n';
  }
  return out;
}

}  // namespace trellune
