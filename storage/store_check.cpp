/*
 * Checks, reads and deletes an SQLite cookie database given by path. The check and the reader each
 * open their own connection and close it on return, so nothing is kept between calls. The check
 * separates damage from every other failure, while the reader gives the whole list or nothing.
 */
#include "storage/store_check.hpp"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

namespace trellune {
namespace {

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Only a database that is not one, or whose structure is broken, is
// damaged; a busy or unreadable one is left alone.
StoreState verdict(int code) {
  // Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and
  // 779 & 0xff is 11, SQLITE_CORRUPT.
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? StoreState::Damaged : StoreState::Unknown;
}

}  // namespace

StoreState checkCookieDatabase(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? StoreState::Missing : StoreState::Unknown;
  // A folder or device at this path is not reported as damaged, so it is kept.
  if (!S_ISREG(info.st_mode)) return StoreState::Unknown;
  sqlite3* raw = nullptr;
  int code = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  // SQLite usually hands back a handle even when opening fails, so it is owned before the code is
  // looked at.
  std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
  if (code != SQLITE_OK) return verdict(code);
  // Another shell on the same folder may hold the database for a moment.
  sqlite3_busy_timeout(db.get(), 2000);
  sqlite3_stmt* rawStatement = nullptr;
  code = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &rawStatement, nullptr);
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(rawStatement);
  if (code != SQLITE_OK) return verdict(sqlite3_extended_errcode(db.get()));
  code = sqlite3_step(statement.get());
  // The check yields at least one row, so no row means that it failed to run; a lock held past the
  // timeout ends here as Unknown.
  if (code != SQLITE_ROW) return verdict(sqlite3_extended_errcode(db.get()));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
  // A sound database gives the single row "ok"; otherwise the first row already describes a
  // problem, so one step is enough.
  return text != nullptr && std::string_view(text) == "ok" ? StoreState::Sound : StoreState::Damaged;
}

std::optional<std::vector<CookieRecord>> readCookieDatabase(const std::string& path, std::int64_t now) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::vector<CookieRecord>{};
    return std::nullopt;
  }
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
  if (code != SQLITE_OK) return std::nullopt;
  sqlite3_busy_timeout(db.get(), 2000);
  sqlite3_stmt* rawStatement = nullptr;
  if (sqlite3_prepare_v2(db.get(),
                         "SELECT host, path, name, value, expiry, isSecure, isHttpOnly, sameSite FROM moz_cookies "
                         "WHERE expiry > ?",
                         -1, &rawStatement, nullptr) != SQLITE_OK)
    return std::nullopt;
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(rawStatement);
  // The comparison is strict: a cookie whose expiry equals `now` is left out.
  sqlite3_bind_int64(statement.get(), 1, now);
  const auto text = [&](int column) {
    const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
    // A NULL column comes back as a null pointer, from which a std::string must not be built.
    return std::string(value != nullptr ? value : "");
  };
  std::vector<CookieRecord> cookies;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const int sameSite = sqlite3_column_int(statement.get(), 7);
    cookies.push_back(CookieRecord{
        .domain = text(0),
        .path = text(1),
        .name = text(2),
        .value = text(3),
        .expires = sqlite3_column_int64(statement.get(), 4),
        .secure = sqlite3_column_int(statement.get(), 5) != 0,
        .httpOnly = sqlite3_column_int(statement.get(), 6) != 0,
        .sameSite = sameSite == 2   ? SameSite::Strict
                    : sameSite == 1 ? SameSite::Lax
                                    : SameSite::None,
    });
  }
  // The loop also ends on an error, and the cookies read up to then are dropped rather than passed
  // off as the full list.
  if (step != SQLITE_DONE) return std::nullopt;
  return cookies;
}

bool removeCookieDatabase(const std::string& path) {
  bool removed = true;
  // Both files are tried even if the first cannot be removed, and one that was already absent
  // counts as removed.
  for (const std::string& file : {path, path + "-journal"})
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) removed = false;
  return removed;
}

}  // namespace trellune
