#include <gtest/gtest.h>

#include "access/url_pattern.hpp"
#include "tests/unit/error_kind.hpp"

namespace trellune {
namespace {

using C = UrlComponent;
using Opt = std::optional<std::string>;
constexpr std::string_view kPattern = "https://*.apps.test";

struct SplitCase {
  std::string_view text;
  // protocol, username, password, hostname, port, pathname, search, hash
  std::array<Opt, kUrlComponentCount> expected;
};

TEST(UrlPattern, ConstructorStringSplitsIntoComponents) {
  const auto none = std::nullopt;
  const SplitCase cases[] = {
      {"https://*.apps.test", {"https", none, none, "*.apps.test", "", none, none, none}},
      {"https://*.apps.test/", {"https", none, none, "*.apps.test", "", "/", none, none}},
      {"https://h.example:8443/p?q#f", {"https", none, none, "h.example", "8443", "/p", "q", "f"}},
      {"https://u:1@h.example", {"https", "u", "1", "h.example", "", none, none, none}},
      // ":p" is a named group, not a password separator.
      {"https://u:p@h.example", {"https", "u:p", none, "h.example", "", none, none, none}},
      {"https://h.example#f", {"https", none, none, "h.example", "", "/", "", "f"}},
      {"https://h.example?q", {"https", none, none, "h.example", "", "/", "q", none}},
      {"https://[::1]:8080", {"https", none, none, "[::1]", "8080", none, none, none}},
      {"/path/*", {none, none, none, none, none, "/path/*", none, none}},
      {"https://h.example/*?", {"https", none, none, "h.example", "", "/*?", none, none}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto init = parseUrlPatternConstructorString(c.text);
    ASSERT_TRUE(init.ok()) << init.error();
    for (std::size_t i = 0; i < kUrlComponentCount; ++i)
      EXPECT_EQ(init->components[i], c.expected[i]) << "component " << i;
  }
}

TEST(UrlPattern, RemoteOriginFormDefaultsPathSearchAndHash) {
  const auto pattern = compileRemoteOriginPattern(kPattern);
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  EXPECT_EQ(pattern->pattern(C::Protocol), "https");
  EXPECT_EQ(pattern->pattern(C::Username), "*");
  EXPECT_EQ(pattern->pattern(C::Password), "*");
  EXPECT_EQ(pattern->pattern(C::Hostname), "*.apps.test");
  EXPECT_EQ(pattern->pattern(C::Port), "");
  EXPECT_EQ(pattern->pattern(C::Pathname), "*");
  EXPECT_EQ(pattern->pattern(C::Search), "*");
  EXPECT_EQ(pattern->pattern(C::Hash), "*");

  for (std::string_view text : {"https://h.example/", "https://h.example/?#", "https://h.example"}) {
    SCOPED_TRACE(text);
    const auto p = compileRemoteOriginPattern(text);
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_TRUE(p->test("https://h.example/any/path?q=1#f"));
  }
}

struct MatchCase {
  std::string_view url;
  bool matches;
};

TEST(UrlPattern, RemoteOriginPatternMatchesOnlyHttpsSubdomainsOnTheDefaultPort) {
  const auto pattern = compileRemoteOriginPattern(kPattern);
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  const MatchCase cases[] = {
      {"https://app.apps.test/", true},
      {"https://app.apps.test", true},
      {"https://a.b.c.apps.test/", true},
      {"https://app.apps.test:443/", true},
      {"https://APP.Apps.Test/", true},
      {"https://app.apps.test/deep/path?q=1&r=%20#frag", true},
      {"https://u:p@app.apps.test/", true},
      {"https://x.apps.test\\@evil.com", true},
      {"  https://app.apps.test/\n", true},
      {"https://apps.test/", false},
      {"http://app.apps.test/", false},
      {"wss://app.apps.test/", false},
      {"https://app.apps.test:8443/", false},
      {"https://app.apps.test:80/", false},
      {"https://evilapps.test/", false},
      {"https://apps.test.evil.com/", false},
      {"https://app.apps.test.evil/", false},
      {"https://app.apps.test./", false},
      {"https://app.apps.test@evil.example/", false},
      {"https://evil.example\\@app.apps.test/", false},
      {"https://evil.example#.apps.test", false},
      {"https://evil.example?.apps.test", false},
      {"https://evil.example/.apps.test", false},
      {"https://evil.example%2F.apps.test/", false},
      {"custom://localhost/", false},
      {"null", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(pattern->test(c.url), c.matches);
  }
}

TEST(UrlPattern, FixedTextIsCanonicalisedAndMatchedCaseSensitively) {
  struct Case {
    std::string_view pattern;
    std::string_view url;
    bool matches;
  };
  const Case cases[] = {
      {"HTTPS://H.Example", "https://h.example/", true},
      {"https://h.example:443", "https://h.example/", true},
      {"https://h.example:8443", "https://h.example:8443/", true},
      {"https://h.example:8443", "https://h.example/", false},
      {"https://h.example/Path", "https://h.example/Path", true},
      {"https://h.example/Path", "https://h.example/path", false},
      {"https://h.example/a\\*b", "https://h.example/a*b", true},
      {"https://h.example/a\\*b", "https://h.example/axxb", false},
      {"https://h.example/*/end", "https://h.example/a/b/end", true},
      {"https://h.example/p?", "https://h.example/p", true},
      {"https://h.example/p?", "https://h.example/p?x=1", false},
      {"*://h.example", "wss://h.example/", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + std::string(c.url));
    const auto init = parseUrlPatternConstructorString(c.pattern);
    ASSERT_TRUE(init.ok()) << init.error();
    const auto pattern = UrlPattern::compile(*init);
    ASSERT_TRUE(pattern.ok()) << pattern.error();
    EXPECT_EQ(pattern->test(c.url), c.matches);
  }
}

TEST(UrlPattern, UnsupportedOrInvalidSyntaxIsAnErrorNotAMatchAll) {
  for (std::string_view text : {
           "https://:sub.apps.test",
           "https://(.*).apps.test",
           "https://{a,b}.apps.test",
           "https://h.example/*?",
           "https://h.example/a+",
           "https://h^.example",
           "https://h.example:port1",
           "ht tp://h.example",
           "https://h.example\\",
       }) {
    SCOPED_TRACE(text);
    const auto pattern = compileRemoteOriginPattern(text);
    ASSERT_FALSE(pattern.ok());
    EXPECT_EQ(pattern.errorKind(), ErrorKind::Parse) << pattern.error();
  }
}

}  // namespace
}  // namespace trellune
