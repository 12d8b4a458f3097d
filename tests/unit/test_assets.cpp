// The embedded asset table, request resolution on the local asset scheme,
// MIME typing and the web view origin text.
#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "assets/asset_table.hpp"
#include "assets/local_asset.hpp"
#include "base/signal.hpp"
#include "config/identifiers.hpp"

namespace trellune {
namespace {

constexpr std::string_view kRobots =
    "User-agent: Googlebot\nAllow: /\n\n"
    "User-agent: Bingbot\nAllow: /\n\n"
    "User-agent: Twitterbot\nAllow: /\n\n"
    "User-agent: facebookexternalhit\nAllow: /\n\n"
    "User-agent: *\nAllow: /\n";

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kOrigin = "https://app.webapps.example";

std::string text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }
Bytes bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

std::string localUrl(std::string_view rest) { return std::string(ids::kAssetScheme) + "://" + std::string(rest); }

const std::string& findHeader(const AssetResponse& response, const std::string& name) {
  static const std::string missing = "<missing>";
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return missing;
}

Bytes brotli(std::string_view data) {
  Bytes out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const std::uint8_t*>(data.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(EmbeddedAssets, HoldTheCrawlerPolicyAndTheSiteIconOnly) {
  const EmbeddedAssetTable& table = embeddedAssets();
  std::vector<std::string> keys;
  for (const auto& entry : table.entries()) keys.emplace_back(entry.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"/favicon.png", "/robots.txt"}));

  const auto robots = table.getAsset("/robots.txt");
  ASSERT_TRUE(robots.has_value());
  EXPECT_EQ(robots->size(), 160U);
  EXPECT_EQ(text(*robots), kRobots);
  EXPECT_LT(table.storedAsset("/robots.txt")->size(), 160U) << "text should be stored compressed";

  const auto favicon = table.getAsset("/favicon.png");
  ASSERT_TRUE(favicon.has_value());
  EXPECT_EQ(favicon->size(), 5660U);
  EXPECT_TRUE(text(*favicon).starts_with(kPngSignature));
  EXPECT_EQ(table.storedAsset("/favicon.png")->size(), favicon->size() + 4)
      << "the PNG should be one uncompressed meta-block";

  EXPECT_FALSE(table.getAsset("/missing.txt").has_value());
  EXPECT_FALSE(table.getAsset("robots.txt").has_value()) << "keys begin with /";
}

TEST(EmbeddedAssets, StreamsThatDoNotDecodeCountAsAbsent) {
  const auto stored = *embeddedAssets().storedAsset("/robots.txt");
  const Bytes whole(stored.begin(), stored.end());
  const Bytes truncated(whole.begin(), whole.end() - 2);
  Bytes trailing = whole;
  trailing.push_back(0);
  const Bytes garbage = bytesOf("definitely not brotli");
  const std::array entries{
      EmbeddedAsset{"/whole.txt", whole},       EmbeddedAsset{"/truncated.txt", truncated},
      EmbeddedAsset{"/trailing.txt", trailing}, EmbeddedAsset{"/garbage.txt", garbage},
      EmbeddedAsset{"/empty.txt", {}},
  };
  const EmbeddedAssetTable table(entries);
  EXPECT_EQ(text(*table.getAsset("/whole.txt")), kRobots);
  for (const char* key : {"/truncated.txt", "/trailing.txt", "/garbage.txt", "/empty.txt"}) {
    EXPECT_FALSE(table.getAsset(key).has_value()) << key;
    const AssetResponse response = serveLocalAsset(kOrigin, localUrl("localhost") + key, table);
    EXPECT_EQ(response.status, 500) << key;
  }
}

TEST(ServeLocalAsset, ResolvesRequestAddressesLikeTheDesignTable) {
  struct Case {
    const char* name;
    std::string uri;
    int status;
    std::string contentType;
    std::string body;  // for 200, "robots" or "favicon"
  };
  const std::string notFoundIndex = "asset not found: index.html";
  const std::vector<Case> cases{
      {"robots.txt", localUrl("localhost/robots.txt"), 200, "text/plain", "robots"},
      {"favicon.png by sniffing", localUrl("localhost/favicon.png"), 200, "image/png", "favicon"},
      {"query and fragment", localUrl("localhost/robots.txt?v=2&x=1#top"), 200, "text/plain", "robots"},
      {"fragment before query", localUrl("localhost/robots.txt#a?b"), 200, "text/plain", "robots"},
      {"one trailing slash", localUrl("localhost/robots.txt/"), 200, "text/plain", "robots"},
      {"doubled leading slash", localUrl("localhost//robots.txt"), 200, "text/plain", "robots"},
      {"percent-encoded letter", localUrl("localhost/rob%6Fts.txt"), 200, "text/plain", "robots"},
      {"root", localUrl("localhost/"), 500, "text/plain", notFoundIndex},
      {"no path", localUrl("localhost"), 500, "text/plain", notFoundIndex},
      {"key without extension", localUrl("localhost/robots"), 500, "text/plain", "asset not found: robots"},
      {"other host", localUrl("elsewhere/robots.txt"), 500, "text/plain", notFoundIndex},
      {"other scheme", "https://localhost/robots.txt", 500, "text/plain", notFoundIndex},
      {"two trailing slashes", localUrl("localhost/robots.txt//"), 500, "text/plain", "asset not found: robots.txt/"},
      {"malformed escape kept", localUrl("localhost/%zz"), 500, "text/plain", "asset not found: %zz"},
      {"invalid UTF-8 replaced", localUrl("localhost/a%FF"), 500, "text/plain", "asset not found: a\xEF\xBF\xBD"},
      {"encoded NUL kept", localUrl("localhost/a%00b"), 500, "text/plain", std::string("asset not found: a\0b", 20)},
      {"NUL kept beside invalid UTF-8", localUrl("localhost/%E2%00%FF"), 500, "text/plain",
       std::string("asset not found: \xEF\xBF\xBD\0\xEF\xBF\xBD", 24)},
      {"parent segments stay names", localUrl("localhost/../robots.txt"), 500, "text/plain",
       "asset not found: ../robots.txt"},
  };
  const Bytes favicon = *embeddedAssets().getAsset("/favicon.png");
  for (const Case& c : cases) {
    const AssetResponse response = serveLocalAsset(kOrigin, c.uri, embeddedAssets());
    EXPECT_EQ(response.status, c.status) << c.name;
    EXPECT_EQ(response.contentType, c.contentType) << c.name;
    EXPECT_EQ(findHeader(response, "Access-Control-Allow-Origin"), kOrigin) << c.name;
    if (c.body == "robots") {
      EXPECT_EQ(text(response.body), kRobots) << c.name;
    } else if (c.body == "favicon") {
      EXPECT_EQ(response.body, favicon) << c.name;
    } else {
      EXPECT_EQ(text(response.body), c.body) << c.name;
    }
  }
}

TEST(ServeLocalAsset, NamesTheWebViewOriginNotAWildcard) {
  const std::string hosted = webviewOriginText(ids::kHostedUrl);
  ASSERT_NE(hosted, "*");
  for (const char* path : {"localhost/robots.txt", "localhost/nothing"}) {
    const AssetResponse response = serveLocalAsset(hosted, localUrl(path), embeddedAssets());
    EXPECT_EQ(findHeader(response, "Access-Control-Allow-Origin"), hosted) << path;
    EXPECT_EQ(response.headers.size(), 1U) << path;
  }
}

// Collects the messages of the shell's log domain while alive.
class LogCapture {
 public:
  LogCapture() {
    const auto record =
        bindCallback(this, [](LogCapture& log, const gchar*, GLogLevelFlags level, const gchar* message) {
          log.messages.emplace_back(static_cast<GLogLevelFlags>(level & G_LOG_LEVEL_MASK), message);
        });
    id_ = g_log_set_handler("trellune", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK), record.function, record.data);
  }
  ~LogCapture() { g_log_remove_handler("trellune", id_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::pair<GLogLevelFlags, std::string>> messages;

 private:
  guint id_ = 0;
};

TEST(ServeLocalAsset, ReportsEachFallbackBeforeTheNotFoundError) {
  LogCapture log;
  const AssetResponse response = serveLocalAsset(kOrigin, localUrl("localhost/robots"), embeddedAssets());
  EXPECT_EQ(text(response.body), "asset not found: robots");
  const std::vector<std::pair<GLogLevelFlags, std::string>> expected{
      {G_LOG_LEVEL_DEBUG, "Asset `robots` not found; fallback to robots.html"},
      {G_LOG_LEVEL_DEBUG, "Asset `robots` not found; fallback to robots/index.html"},
      {G_LOG_LEVEL_DEBUG, "Asset `robots` not found; fallback to index.html"},
      {G_LOG_LEVEL_INFO, "asset not found: robots"},
  };
  EXPECT_EQ(log.messages, expected);
}

TEST(ServeLocalAsset, FallsBackToHtmlPagesWhenTheFolderHasThem) {
  const Bytes index = brotli("<!doctype html><p>home</p>");
  const Bytes about = brotli("<html>about \xff</html>");
  const Bytes docs = brotli("<html>docs</html>");
  const Bytes nul = brotli(std::string_view("<html>\0\xff</html>", 15));
  const std::array entries{
      EmbeddedAsset{"/about.html", about},
      EmbeddedAsset{"/nul.html", nul},
      EmbeddedAsset{"/docs/index.html", docs},
      EmbeddedAsset{"/index.html", index},
  };
  const EmbeddedAssetTable table(entries);
  struct Case {
    const char* path;
    std::string body;
    std::string contentType;
  };
  const std::array cases{
      Case{"localhost/", "<!doctype html><p>home</p>", "text/html"},
      Case{"localhost/about", "<html>about \xEF\xBF\xBD</html>", "text/html"},
      Case{"localhost/nul", std::string("<html>\0\xEF\xBF\xBD</html>", 17), "text/html"},
      Case{"localhost/docs", "<html>docs</html>", "text/html"},
      Case{"localhost/docs/", "<html>docs</html>", "text/html"},
      Case{"localhost/missing.css", "<!doctype html><p>home</p>", "text/html"},
  };
  for (const Case& c : cases) {
    const AssetResponse response = serveLocalAsset(kOrigin, localUrl(c.path), table);
    EXPECT_EQ(response.status, 200) << c.path;
    EXPECT_EQ(text(response.body), c.body) << c.path;
    EXPECT_EQ(response.contentType, c.contentType) << c.path;
  }
}

TEST(AssetMimeType, SniffsContentThenFallsBackToTheExtensionTable) {
  struct Case {
    const char* name;
    std::string content;
    const char* mime;
  };
  const std::vector<Case> cases{
      {"icon.bin", std::string(kPngSignature) + "rest", "image/png"},
      {"picture.svg", std::string(kPngSignature) + "rest", "image/svg+xml"},
      {"photo", "\xff\xd8\xff\xe0", "image/jpeg"},
      {"a.bin", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"a.bin", std::string("RIFF\0\0\0\0WAVEfmt ", 16), "audio/x-wav"},
      {"a.bin",
       std::string("\0\0\0\x18"
                   "ftypisom",
                   12),
       "video/mp4"},
      {"a.txt", "  \n<!DOCTYPE HTML><title>x</title>", "text/html"},
      {"a.txt", "<HtMl lang=en>", "text/html"},
      {"a.txt", "<?xml version=\"1.0\"?>", "text/xml"},
      {"run.txt", "#!/bin/sh\n", "text/x-shellscript"},
      {"notes.txt", "plain words", "text/plain"},
      {"data.json", "{\"a\":1}", "application/json"},
      {"style.css", "body{}", "text/css"},
      {"lib.min.js", "let a", "text/javascript"},
      {"table.csv", "a,b", "text/csv"},
      {"upper.TXT", "plain words", "text/html"},
      {"icon.ico", "not an icon", "image/vnd.microsoft.icon"},
      {"unknown.xyz", "plain words", "text/html"},
      {"txt", "no dot: the whole name is the extension", "text/plain"},
      {"empty.bin", "", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    const Bytes bytes = bytesOf(c.content);
    EXPECT_EQ(assetMimeType(c.name, bytes), c.mime) << c.name << " / " << c.content;
  }
}

TEST(WebviewOriginText, FollowsTheInitialAddress) {
  std::string hostedOrigin(ids::kHostedUrl);
  hostedOrigin.pop_back();  // the trailing "/"
  struct Case {
    std::string url;
    std::string origin;
  };
  const std::vector<Case> cases{
      {std::string(ids::kHostedUrl), hostedOrigin},
      {"http://127.0.0.1:8080/app?x=1", "http://127.0.0.1:8080"},
      {"https://Host.Example:443/", "https://host.example"},
      {"https://host.example:8443", "https://host.example:8443"},
      {"http://user:secret@host.example/", "http://host.example"},
      {"https://[::1]:9000/", "https://[::1]:9000"},
      {localUrl("localhost/index.html"), localUrl("localhost")},
      {"data:text/html,<p>hi</p>", "null"},
      {"about:blank", "null"},
      {"file:///tmp/page.html", "null"},
      {"not an address", "null"},
      {"", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(webviewOriginText(c.url), c.origin) << c.url;
}

}  // namespace
}  // namespace trellune
