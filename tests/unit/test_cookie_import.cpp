#include <gtest/gtest.h>

#include "window/cookie_import.hpp"

using namespace trellune;

namespace {

CookieRecord cookie(std::string name, std::string value, std::int64_t expires = 2000, std::string domain = "h",
                    std::string path = "/") {
  return CookieRecord{.domain = std::move(domain), .path = std::move(path), .name = std::move(name),
                      .value = std::move(value), .expires = expires};
}

}  // namespace

TEST(CookieImport, TextFileIsImportedOnlyWhenItCanHoldWhatTheStoreLacks) {
  struct Row {
    const char* name;
    bool isMirror;
    bool hasCookies;
    bool storeExisted;
    bool imported;
  };
  const std::vector<Row> rows{
      {"old engine file, first start with the database", false, true, false, true},
      {"old engine file, database already there", false, true, true, true},
      {"mirror of a live database: the database is newer", true, true, true, false},
      {"mirror, database deleted or damaged: restore", true, true, false, true},
      {"empty file", false, false, false, false},
  };
  for (const auto& row : rows) {
    CookieFile file{.cookies = {}, .isMirror = row.isMirror};
    if (row.hasCookies) file.cookies.push_back(cookie("a", "1"));
    EXPECT_EQ(shouldImport(file, row.storeExisted), row.imported) << row.name;
  }
}

TEST(CookieImport, AddsOnlyLiveCookiesTheStoreLacks) {
  const std::vector<CookieRecord> text{
      cookie("login", "old"),                        // the store has a newer one
      cookie("theme", "dark"),                       // missing: imported
      cookie("gone", "x", 1000),                     // expired at `now`
      cookie("edge", "x", 1500),                     // expires exactly now: expired
      cookie("login", "sub", 2000, ".h"),            // same name, other domain
      cookie("login", "deep", 2000, "h", "/deep"),   // same name, other path
      cookie("theme", "twice"),                      // a repeated line counts once
  };
  const std::vector<CookieRecord> store{cookie("login", "new")};
  const std::vector<CookieRecord> expected{
      cookie("theme", "dark"),
      cookie("login", "sub", 2000, ".h"),
      cookie("login", "deep", 2000, "h", "/deep"),
  };
  EXPECT_EQ(cookiesToImport(text, store, 1500), expected);
}
