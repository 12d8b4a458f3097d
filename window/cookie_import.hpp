// Which cookies of the text file "cookies" go into the cookie store at start.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "window/cookie_file.hpp"

namespace trellune {

// Whether the text file can hold logins the store lacks: a file the engine's
// text store wrote (no mirror mark) is imported once; a mirror is imported
// only when the store did not exist when the shell started (deleted, or
// removed as damaged), since the store is otherwise newer than its mirror
// and a re-import would bring back cookies the store has since dropped.
bool shouldImport(const CookieFile& text, bool storeExisted);

// The text file's cookies that are still valid at `now` (seconds since the
// epoch) and that the store holds no cookie of the same domain, path and
// name for; a cookie the store already has is never overwritten.
std::vector<CookieRecord> cookiesToImport(std::span<const CookieRecord> text, std::span<const CookieRecord> store,
                                          std::int64_t now);

}  // namespace trellune
