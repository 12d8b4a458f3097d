// The text cookie file "cookies": one tab-separated line per persistent
// cookie, in the layout the engine's text cookie store writes; read at start
// and written as the copy (the mirror) of the cookie store.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trellune {

enum class SameSite { None, Lax, Strict };

struct CookieRecord {
  std::string domain;  // a leading dot: the cookie also applies to subdomains
  std::string path;
  std::string name;
  std::string value;
  std::int64_t expires = 0;  // seconds since the epoch
  bool secure = false;
  bool httpOnly = false;
  SameSite sameSite = SameSite::None;

  bool operator==(const CookieRecord&) const = default;
};

struct CookieFile {
  std::vector<CookieRecord> cookies;
  // The file carries the mirror's first line: the shell wrote it from its
  // cookie store.
  bool isMirror = false;
};

// The first line of every mirror the shell writes.
inline constexpr std::string_view kCookieMirrorMark = "# Trellune cookie mirror";

// Reads the file's text. Comment and blank lines are skipped, except the
// "#HttpOnly_" prefix that marks an HTTP-only cookie. A line without the six
// tab-separated fields after the domain (the seventh, same-site, is optional),
// or with an expiry that is not a whole number, is skipped: one damaged line
// costs that cookie only.
CookieFile parseCookieFile(std::string_view text);

// Whether the record can be written as one line: no tab, line break or NUL in
// any field, and a domain and path that are not empty.
bool representable(const CookieRecord& cookie);

// The mirror's text: the mark, then one line per representable cookie, in
// the given order.
std::string formatCookieMirror(std::span<const CookieRecord> cookies);

}  // namespace trellune
