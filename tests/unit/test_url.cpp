#include <gtest/gtest.h>

#include <tuple>

#include "access/url.hpp"
#include "tests/unit/error_kind.hpp"

namespace trellune {
namespace {

struct ParseCase {
  const char* name;
  std::string_view input;
  std::string_view scheme;
  std::string_view host;
  std::string_view port;
  std::string_view path;
};

TEST(Url, ParsesLikeABrowser) {
  const ParseCase cases[] = {
      {"plain https", "https://app.example.org/", "https", "app.example.org", "", "/"},
      {"scheme and host lowercased", "HTTPS://App.Example.ORG/A", "https", "app.example.org", "", "/A"},
      {"explicit default https port elided", "https://h.example:443/", "https", "h.example", "", "/"},
      {"default port with leading zero elided", "https://h.example:0443/", "https", "h.example", "", "/"},
      {"http default port elided", "http://h.example:80/", "http", "h.example", "", "/"},
      {"ws default port elided", "ws://h.example:80/", "ws", "h.example", "", "/"},
      {"wss default port elided", "wss://h.example:443/", "wss", "h.example", "", "/"},
      {"ftp default port elided", "ftp://h.example:21/", "ftp", "h.example", "", "/"},
      {"non-default port kept", "https://h.example:8443/", "https", "h.example", "8443", "/"},
      {"https port 80 kept", "https://h.example:80/", "https", "h.example", "80", "/"},
      {"empty port is no port", "https://h.example:/", "https", "h.example", "", "/"},
      {"backslash ends the host", "https://a.example\\b", "https", "a.example", "", "/b"},
      {"backslash before @ ends the host", "https://x.example.org\\@evil.com", "https", "x.example.org", "",
       "/@evil.com"},
      {"backslash after @ is a path", "https://evil.com\\@x.example.org", "https", "evil.com", "", "/@x.example.org"},
      {"userinfo is not the host", "https://app.example.org@evil.example/", "https", "evil.example", "", "/"},
      {"last @ ends the userinfo", "https://a@b@evil.example/", "https", "evil.example", "", "/"},
      {"surrounding blanks trimmed", " \x01 https://h.example/ \x1f", "https", "h.example", "", "/"},
      {"tabs and newlines dropped", "ht\ttps://h.ex\nample/\r", "https", "h.example", "", "/"},
      {"extra slashes skipped", "https:///h.example/p", "https", "h.example", "", "/p"},
      {"missing slashes tolerated", "https:h.example", "https", "h.example", "", "/"},
      {"percent-encoded host decoded", "https://a%2Eb.Example/", "https", "a.b.example", "", "/"},
      {"international host punycoded",
       "https://b\xC3\xBC"
       "cher.example/",
       "https", "xn--bcher-kva.example", "", "/"},
      {"numeric host normalised", "https://0x7f.1/", "https", "127.0.0.1", "", "/"},
      {"IPv6 host", "https://[::1]:8080/", "https", "[::1]", "8080", "/"},
      {"dot segments resolved", "https://h.example/a/./b/../c", "https", "h.example", "", "/a/c"},
      {"no path gives slash", "https://h.example", "https", "h.example", "", "/"},
      {"path spaces encoded", "https://h.example/a b", "https", "h.example", "", "/a%20b"},
      {"custom scheme", "custom://localhost/robots.txt", "custom", "localhost", "", "/robots.txt"},
      {"bridge scheme", "ipc://localhost", "ipc", "localhost", "", ""},
      {"opaque path", "about:blank", "about", "", "", "blank"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto url = parseUrl(c.input);
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->portText(), c.port);
    EXPECT_EQ(url->path(), c.path);
  }
}

TEST(Url, RefusesWhatABrowserRefuses) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"empty", ""},
      {"relative", "/robots.txt"},
      {"scheme starts with digit", "1https://h.example/"},
      {"special scheme without host", "https://"},
      {"credentials without host", "https://user@/"},
      {"port too large", "https://h.example:65536/"},
      {"port not a number", "https://h.example:44a/"},
      {"second colon in port", "https://h.example:1:2/"},
      {"space in host", "https://a b.example/"},
      {"encoded NUL in host", "https://a%00b.example/"},
      {"encoded slash in host", "https://a%2Fb.example/"},
      {"caret in host", "https://a^b.example/"},
      {"invalid UTF-8 in host", "https://a%FFb.example/"},
      {"too many numeric parts", "https://1.2.3.4.5/"},
      {"numeric part too large", "https://1.2.3.256/"},
      {"unclosed IPv6", "https://[::1/"},
      {"bad IPv6", "https://[::g]/"},
      {"forbidden code point in opaque host", "custom://a<b/"},
  };
  for (const auto& [name, input] : cases) {
    SCOPED_TRACE(name);
    const auto url = parseUrl(input);
    ASSERT_FALSE(url.ok()) << "expected a parse failure";
    EXPECT_EQ(url.errorKind(), ErrorKind::Parse) << url.error();
  }
}

TEST(Url, SplitsUserinfoQueryAndFragment) {
  const auto url = parseUrl("https://us er:pa:ss@h.example/p?q=1 2#frag ment");
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url->username(), "us%20er");
  EXPECT_EQ(url->password(), "pa%3Ass");
  EXPECT_EQ(url->query(), "q=1%202");
  EXPECT_EQ(url->fragment(), "frag%20ment");
  EXPECT_EQ(url->href(), "https://us%20er:pa%3Ass@h.example/p?q=1%202#frag%20ment");
}

// Each serialisation parses back to itself.
TEST(Url, SerialisesToWhatParsesBack) {
  const std::tuple<const char*, std::string_view, std::string_view> cases[] = {
      {"special", "HTTPS://H.example:443/a/../b?q#f", "https://h.example/b?q#f"},
      {"opaque path", "about:blank", "about:blank"},
      {"non-special with host", "custom://localhost/x", "custom://localhost/x"},
      {"non-special with empty host", "custom:///x", "custom:///x"},
      {"no host, one segment", "custom:/x", "custom:/x"},
      {"no host, empty first segment", "S:/.//https:\xFF\x01/", "s:/.//https:%FF%01/"},
      {"no host, path of empty segments", "s:/.//", "s:/.//"},
      {"no host, dot-dot before empty segment", "s:/a/..//h:1", "s:/.//h:1"},
  };
  for (const auto& [name, input, href] : cases) {
    SCOPED_TRACE(name);
    const auto url = parseUrl(input);
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->href(), href);
    const auto again = parseUrl(url->href());
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->href(), href);
    EXPECT_EQ(again->path(), url->path());
  }
}

TEST(Url, OriginTextOmitsDefaultPortAndIsNullForOtherSchemes) {
  EXPECT_EQ(parseUrl("https://H.example:443/x?y#z")->origin(), "https://h.example");
  EXPECT_EQ(parseUrl("https://h.example:8443/")->origin(), "https://h.example:8443");
  EXPECT_EQ(parseUrl("custom://localhost/")->origin(), "null");
}

}  // namespace
}  // namespace trellune
