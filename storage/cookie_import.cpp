/*
 * Selects the text file's cookies to import, using one set of domain, path and name keys seeded
 * from the store.
 */
#include "storage/cookie_import.hpp"

#include <set>
#include <string>
#include <tuple>

namespace trellune {

std::vector<CookieRecord> cookiesToImport(std::span<const CookieRecord> text, std::span<const CookieRecord> store,
                                          std::int64_t now) {
  using Key = std::tuple<std::string_view, std::string_view, std::string_view>;
  std::set<Key> held;
  for (const auto& cookie : store) held.emplace(cookie.domain, cookie.path, cookie.name);
  std::vector<CookieRecord> out;
  // Expiry is tested first, so an expired line claims no key and a later live duplicate still gets
  // in; of several live duplicates the first wins.
  for (const auto& cookie : text)
    if (cookie.expires > now && held.emplace(cookie.domain, cookie.path, cookie.name).second) out.push_back(cookie);
  return out;
}

}  // namespace trellune
