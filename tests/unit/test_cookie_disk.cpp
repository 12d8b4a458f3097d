#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "storage/atomic_file.hpp"
#include "storage/store_check.hpp"
#include "temp_folder.hpp"

using namespace trellune;
namespace fs = std::filesystem;

namespace {

using AtomicFile = TempFolder;
using CookieDatabase = TempFolder;

// A failed ASSERT in here returns from this helper only: the test is marked as failed, but the
// caller carries on. The default table is deliberately not the engine's layout, which the reading
// test relies on.
void makeDatabase(const std::string& file,
                  const char* sql = "CREATE TABLE c (name TEXT, value TEXT); INSERT INTO c VALUES ('a', 'b');") {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// The table layout of the engine's cookie database, as it writes it.
constexpr const char* kEngineCookieTable =
    "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, "
    "lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER);";

}  // namespace

TEST_F(AtomicFile, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  const auto file = path("cookies");
  ASSERT_TRUE(writeFileAtomically(file, "first\n").ok());
  // Each write differs in length from the one before, longer and then empty, so bytes left over
  // from older content would show up in the read.
  ASSERT_TRUE(writeFileAtomically(file, "second, longer than the first\n").ok());
  EXPECT_EQ(read(file), "second, longer than the first\n");
  ASSERT_TRUE(writeFileAtomically(file, "").ok());
  EXPECT_EQ(read(file), "");
  // The folder listing would also show a temporary file left beside the target.
  EXPECT_EQ(entries(), std::vector<std::string>{"cookies"});
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions; 0600 is read and write for the
  // owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "cookies are secrets: only the user reads them";
}

TEST_F(AtomicFile, FailureLeavesTheOldFileAndNoTemporaryFile) {
  const auto file = path("cookies");
  write(file, "old");
  // A folder in the way of the rename: everything before it succeeds.
  const auto blocked = path("blocked");
  fs::create_directory(blocked);
  write(blocked + "/inside", "x");
  const auto status = writeFileAtomically(blocked, "new");
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().contains(blocked)) << status.error();
  EXPECT_EQ(read(blocked + "/inside"), "x");
  EXPECT_EQ(read(file), "old");
  EXPECT_EQ(entries(), (std::vector<std::string>{"blocked", "cookies"}));
  EXPECT_FALSE(writeFileAtomically(path("missing/cookies"), "x").ok());
}

TEST_F(CookieDatabase, TellsSoundMissingAndDamagedDatabases) {
  const auto sound = path("sound.sqlite");
  makeDatabase(sound);
  const auto headerOnly = path("header.sqlite");
  // The explicit length of 16 keeps the NUL that ends SQLite's magic text; without it the string
  // would stop one byte short. Only these 16 bytes are valid, so recognising the file by its start
  // is not enough to call it sound.
  write(headerOnly, std::string("SQLite format 3\0", 16) + std::string(4000, '\x5a'));
  const auto garbage = path("garbage.sqlite");
  write(garbage, std::string(8192, '\x17'));
  const auto truncated = path("truncated.sqlite");
  makeDatabase(truncated);
  // 100 bytes is the size of SQLite's file header, so the header survives while the rest of the
  // first page is gone.
  fs::resize_file(truncated, 100);
  const auto empty = path("empty.sqlite");
  // SQLite treats a file of zero bytes as a database with no tables, which is why this one counts
  // as sound and not as damaged.
  write(empty, "");

  struct Row {
    const char* name;
    std::string file;
    StoreState expected;
  };
  const std::vector<Row> rows{
      {"a database", sound, StoreState::Sound},
      {"no file", path("none.sqlite"), StoreState::Missing},
      {"a file left empty before the first write", empty, StoreState::Sound},
      {"a valid header over garbage", headerOnly, StoreState::Damaged},
      {"not a database at all", garbage, StoreState::Damaged},
      {"cut short", truncated, StoreState::Damaged},
      {"a folder, not a file: left alone", dir_.string(), StoreState::Unknown},
  };
  for (const auto& row : rows) EXPECT_EQ(checkCookieDatabase(row.file), row.expected) << row.name;
}

TEST_F(CookieDatabase, RemovalTakesTheJournalToo) {
  const auto db = path("cookies.sqlite");
  makeDatabase(db);
  write(db + "-journal", "journal");
  // This neighbour's name is the start of the database's name, and it must survive: removal takes
  // the database and its journal, not everything that looks similar.
  write(path("cookies"), "mirror");
  EXPECT_TRUE(removeCookieDatabase(db));
  EXPECT_EQ(entries(), std::vector<std::string>{"cookies"});
  EXPECT_TRUE(removeCookieDatabase(db)) << "nothing left to remove is not a failure";
}

TEST_F(CookieDatabase, ReadsTheCookiesTheEngineWillHold) {
  const auto db = path("cookies.sqlite");
  makeDatabase(db, (std::string(kEngineCookieTable) +
                    "INSERT INTO moz_cookies VALUES (1, 'sid', 'abc', '.example.org', '/', 2000, 0, 1, 1, 2);"
                    "INSERT INTO moz_cookies VALUES (2, 'old', 'x', 'example.org', '/a', 999, 0, 0, 0, 0);"
                    "INSERT INTO moz_cookies VALUES (3, 'pref', 'y', 'example.org', '/', 1001, 0, 0, 0, 1);")
                       .c_str());
  // With the time set to 1000, the cookie expiring at 999 is left out and those at 1001 and 2000
  // are kept. In the sameSite column, 2 reads as Strict and 1 as Lax.
  const auto cookies = readCookieDatabase(db, 1000);
  ASSERT_TRUE(cookies.has_value());
  const std::vector<CookieRecord> expected{
      {".example.org", "/", "sid", "abc", 2000, true, true, SameSite::Strict},
      {"example.org", "/", "pref", "y", 1001, false, false, SameSite::Lax},
  };
  EXPECT_EQ(*cookies, expected) << "an expired cookie is one the engine drops as it reads the database";

  // An empty list and no list mean different things: a missing file is known to hold no cookies,
  // while nullopt says that the content could not be determined.
  EXPECT_EQ(readCookieDatabase(path("none.sqlite"), 1000), std::vector<CookieRecord>{}) << "no database holds none";
  const auto other = path("other.sqlite");
  // The default table has only a name and a value, so the file is a sound database without the
  // engine's cookie table.
  makeDatabase(other);
  EXPECT_EQ(readCookieDatabase(other, 1000), std::nullopt) << "another layout cannot tell what the engine holds";
  const auto garbage = path("garbage.sqlite");
  write(garbage, std::string(8192, '\x17'));
  EXPECT_EQ(readCookieDatabase(garbage, 1000), std::nullopt);
}
