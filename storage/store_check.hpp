// Whether the engine's cookie database can be used. A power cut can leave it
// damaged; the engine then keeps every cookie in memory only and loses all
// of them at the next start, so the shell removes a damaged database and
// lets the engine make a new one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/cookie_file.hpp"

namespace trellune {

// Unknown: the check could not tell (busy, unreadable); the database is kept.
enum class StoreState { Missing, Sound, Damaged, Unknown };

// Opens the database at `path` (completing or rolling back a transaction an
// interrupted writer left, as any writer would) and checks its structure.
StoreState checkCookieDatabase(const std::string& path);

// The cookies of the database that are still valid at `now` (seconds since
// the epoch): what the engine's store holds once it has read the database.
// A missing database holds none; nullopt when the database cannot be read
// (busy, unreadable, or not the engine's cookie table).
std::optional<std::vector<CookieRecord>> readCookieDatabase(const std::string& path, std::int64_t now);

// Removes the database and its rollback journal; true when nothing is left.
bool removeCookieDatabase(const std::string& path);

}  // namespace trellune
