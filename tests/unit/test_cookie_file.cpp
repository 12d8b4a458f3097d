#include <gtest/gtest.h>

#include "storage/cookie_file.hpp"

using namespace trellune;

namespace {

// A file as the engine's text cookie store wrote it (comment header, one
// HTTP-only cookie, a domain cookie, an empty name, same-site column).
constexpr std::string_view kEngineFile =
    "# HTTP Cookie File\n"
    "# This is a generated file!  Do not edit.\n"
    "\n"
    "a.example.com\tFALSE\t/\tFALSE\t1797249496\thostonly\tv1\tNone\n"
    ".example.com\tTRUE\t/sub\tTRUE\t1797249496\tdomainwide\tv 2;x\tNone\n"
    "#HttpOnly_a.example.com\tFALSE\t/\tFALSE\t1797249496\tsession\tabc\tStrict\n"
    "a.example.com\tFALSE\t/\tFALSE\t1797249496\t\tnovalname\tLax\n";

CookieRecord cookie(std::string name, std::string value) {
  return CookieRecord{.domain = "a.example.com",
                      .path = "/",
                      .name = std::move(name),
                      .value = std::move(value),
                      .expires = 1797249496};
}

}  // namespace

TEST(CookieFile, ReadsTheEngineTextStoreFile) {
  const auto file = parseCookieFile(kEngineFile);
  EXPECT_FALSE(file.isMirror);
  const std::vector<CookieRecord> expected{
      cookie("hostonly", "v1"),
      {".example.com", "/sub", "domainwide", "v 2;x", 1797249496, true, false, SameSite::None},
      {"a.example.com", "/", "session", "abc", 1797249496, false, true, SameSite::Strict},
      {"a.example.com", "/", "", "novalname", 1797249496, false, false, SameSite::Lax},
  };
  EXPECT_EQ(file.cookies, expected);
}

TEST(CookieFile, SkipsDamagedLinesOnly) {
  struct Row {
    const char* name;
    std::string line;
    bool kept;
  };
  const std::vector<Row> rows{
      {"seven fields, no same-site column", "h\tFALSE\t/\tFALSE\t10\tn\tv", true},
      {"windows line ending", "h\tFALSE\t/\tFALSE\t10\tn\tv\tLax\r", true},
      {"cut short by a crash", "h\tFALSE\t/\tFALSE\t10\tn", false},
      {"a tab inside the value", "h\tFALSE\t/\tFALSE\t10\tn\tv\tx\tLax", false},
      {"expiry not a number", "h\tFALSE\t/\tFALSE\t1e9\tn\tv\tLax", false},
      {"negative expiry", "h\tFALSE\t/\tFALSE\t-5\tn\tv\tLax", true},
      {"expiry beyond 64 bits", "h\tFALSE\t/\tFALSE\t99999999999999999999\tn\tv\tLax", false},
      {"flag not TRUE or FALSE", "h\tyes\t/\tFALSE\t10\tn\tv\tLax", false},
      {"unknown same-site", "h\tFALSE\t/\tFALSE\t10\tn\tv\tSometimes", false},
      {"empty domain", "\tFALSE\t/\tFALSE\t10\tn\tv\tLax", false},
      {"empty path", "h\tFALSE\t\tFALSE\t10\tn\tv\tLax", false},
      {"plain comment", "# h\tFALSE\t/\tFALSE\t10\tn\tv\tLax", false},
      {"NUL bytes of a torn write", std::string(40, '\0'), false},
  };
  for (const auto& row : rows) {
    const std::string text =
        "a\tFALSE\t/\tFALSE\t10\tbefore\t1\tNone\n" + row.line + "\na\tFALSE\t/\tFALSE\t10\tafter\t2\tNone";
    const auto file = parseCookieFile(text);
    ASSERT_GE(file.cookies.size(), 2u) << row.name;
    EXPECT_EQ(file.cookies.front().name, "before") << row.name;
    EXPECT_EQ(file.cookies.back().name, "after") << row.name << " (a last line without a newline is read)";
    EXPECT_EQ(file.cookies.size(), row.kept ? 3u : 2u) << row.name;
  }
}

TEST(CookieFile, MirrorReadsBackAsWrittenAndCarriesItsMark) {
  const std::vector<CookieRecord> cookies{
      cookie("plain", "v"),
      {".example.com", "/sub", "domain", "a b;c=d", 4102444800, true, false, SameSite::Lax},
      {"a.example.com", "/", "login", "tok", 4102444800, true, true, SameSite::Strict},
      cookie("", "nameless"),
      cookie("utf8", "\xc3\xa9t\xc3\xa9"),
  };
  const std::string text = formatCookieMirror(cookies);
  EXPECT_TRUE(text.starts_with(kCookieMirrorMark));
  EXPECT_NE(text.find("#HttpOnly_a.example.com\tFALSE\t/\tTRUE\t4102444800\tlogin\ttok\tStrict\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find(".example.com\tTRUE\t/sub\tTRUE\t4102444800\tdomain\ta b;c=d\tLax\n"), std::string::npos) << text;
  const auto file = parseCookieFile(text);
  EXPECT_TRUE(file.isMirror);
  EXPECT_EQ(file.cookies, cookies);
}

TEST(CookieFile, MirrorLeavesOutCookiesThatCannotBeOneLine) {
  const std::vector<CookieRecord> cookies{
      cookie("tab", "a\tb"),
      cookie("newline", "a\nb"),
      cookie("nul", std::string("a\0b", 3)),
      {"#HttpOnly_x", "/", "hash", "v", 10, false, false, SameSite::None},
      {"", "/", "nodomain", "v", 10, false, false, SameSite::None},
      cookie("kept", "v"),
  };
  const auto file = parseCookieFile(formatCookieMirror(cookies));
  ASSERT_EQ(file.cookies.size(), 1u);
  EXPECT_EQ(file.cookies.front().name, "kept");
}
