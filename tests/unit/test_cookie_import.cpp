#include <gtest/gtest.h>

#include "storage/cookie_import.hpp"

using namespace trellune;

namespace {

CookieRecord cookie(std::string name, std::string value, std::int64_t expires = 2000, std::string domain = "h",
                    std::string path = "/") {
  return CookieRecord{.domain = std::move(domain),
                      .path = std::move(path),
                      .name = std::move(name),
                      .value = std::move(value),
                      .expires = expires};
}

}  // namespace

TEST(CookieImport, AddsOnlyLiveCookiesTheStoreLacks) {
  const std::vector<CookieRecord> text{
      cookie("login", "old"),                       // the store has a newer one
      cookie("theme", "dark"),                      // missing: imported
      cookie("gone", "x", 1000),                    // expired at `now`
      cookie("edge", "x", 1500),                    // expires exactly now: expired
      cookie("login", "sub", 2000, ".h"),           // same name, other domain
      cookie("login", "deep", 2000, "h", "/deep"),  // same name, other path
      cookie("theme", "twice"),                     // a repeated line counts once
  };
  const std::vector<CookieRecord> store{cookie("login", "new")};
  const std::vector<CookieRecord> expected{
      cookie("theme", "dark"),
      cookie("login", "sub", 2000, ".h"),
      cookie("login", "deep", 2000, "h", "/deep"),
  };
  EXPECT_EQ(cookiesToImport(text, store, 1500), expected);
}
