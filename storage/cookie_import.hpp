// Which cookies of the text file "cookies" go into the cookie store at start.
//
// The file is either one the engine's text store wrote (earlier versions of
// the shell), or the shell's own copy of the store, at most a moment older
// than the store. Either way, a cookie it holds that the store lacks is one
// the store never got (an older file) or lost (the engine drops a cookie
// while it rewrites it, and a crash can fall in between; a power cut can
// cost the whole database). Only a cookie deleted in the last moment before
// a crash comes back this way, which is the same moment whose changes a
// crash may lose anyway.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "storage/cookie_file.hpp"

namespace trellune {

// The text file's cookies that are still valid at `now` (seconds since the
// epoch) and that the store holds no cookie of the same domain, path and
// name for; a cookie the store already has is never overwritten.
std::vector<CookieRecord> cookiesToImport(std::span<const CookieRecord> text, std::span<const CookieRecord> store,
                                          std::int64_t now);

}  // namespace trellune
