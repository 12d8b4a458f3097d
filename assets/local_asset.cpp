#define G_LOG_DOMAIN "trellune"

#include "assets/local_asset.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <optional>

#include "base/gobject_ptr.hpp"
#include "config/identifiers.hpp"

namespace trellune {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kLocalHost = "localhost";
constexpr std::string_view kIndex = "index.html";

// ---- MIME types -----------------------------------------------------------

struct ExtensionType {
  // Written without the dot and compared byte for byte, so "CSS" does not match "css" and falls
  // through to the default type.
  std::string_view extension;
  std::string_view mime;
};

constexpr std::array kExtensionTypes{
    ExtensionType{"bin", "application/octet-stream"},
    ExtensionType{"css", "text/css"},
    ExtensionType{"less", "text/css"},
    ExtensionType{"sass", "text/css"},
    ExtensionType{"styl", "text/css"},
    ExtensionType{"csv", "text/csv"},
    ExtensionType{"html", "text/html"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"},
    ExtensionType{"js", "text/javascript"},
    ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"json", "application/json"},
    ExtensionType{"jsonld", "application/ld+json"},
    ExtensionType{"mp4", "video/mp4"},
    ExtensionType{"rtf", "application/rtf"},
    ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"txt", "text/plain"},
};

// Bytes expected at an offset; a signature matches when all its parts do.
struct SignaturePart {
  std::size_t offset = 0;
  std::string_view bytes;
};

// The second part separates formats that share a start: WEBP and WAVE files both begin with RIFF
// and differ in the bytes at offset 8. The byte strings need the sv suffix so that embedded NULs
// count towards their length. Some literals are split in two because a hex escape would otherwise
// swallow a following hex digit, such as the "a" of "asm".
struct Signature {
  std::string_view mime;
  SignaturePart first;
  SignaturePart second;  // empty bytes: no second part
};

// Checked in order; the first match wins.
// One signature a line; the formatter would put each piece of a cut literal on a line of its own.
// clang-format off
constexpr std::array kSignatures{
    Signature{"image/png", {0, "\x89PNG\r\n\x1a\n"sv}, {}},
    Signature{"image/jpeg", {0, "\xff\xd8\xff"sv}, {}},
    Signature{"image/gif", {0, "GIF87a"sv}, {}},
    Signature{"image/gif", {0, "GIF89a"sv}, {}},
    Signature{"image/webp", {0, "RIFF"sv}, {8, "WEBP"sv}},
    Signature{"image/bmp", {0, "BM"sv}, {}},
    Signature{"image/vnd.microsoft.icon", {0, "\x00\x00\x01\x00"sv}, {}},
    Signature{"image/tiff", {0, "II*\x00"sv}, {}},
    Signature{"image/tiff", {0, "MM\x00*"sv}, {}},
    Signature{"image/avif", {4, "ftypavif"sv}, {}},
    Signature{"application/pdf", {0, "%PDF-"sv}, {}},
    Signature{"application/zip", {0, "PK\x03\x04"sv}, {}},
    Signature{"application/zip", {0, "PK\x05\x06"sv}, {}},
    Signature{"application/gzip", {0, "\x1f\x8b\x08"sv}, {}},
    Signature{"application/x-7z-compressed", {0, "7z\xbc\xaf\x27\x1c"sv}, {}},
    Signature{"application/vnd.rar", {0, "Rar!\x1a\x07"sv}, {}},
    Signature{"application/x-bzip2", {0, "BZh"sv}, {}},
    Signature{"application/x-xz", {0, "\xfd" "7zXZ\x00"sv}, {}},
    Signature{"application/wasm", {0, "\x00" "asm"sv}, {}},
    Signature{"application/x-executable", {0, "\x7f" "ELF"sv}, {}},
    Signature{"font/woff", {0, "wOFF"sv}, {}},
    Signature{"font/woff2", {0, "wOF2"sv}, {}},
    Signature{"font/ttf", {0, "\x00\x01\x00\x00\x00"sv}, {}},
    Signature{"font/otf", {0, "OTTO"sv}, {}},
    Signature{"audio/mpeg", {0, "ID3"sv}, {}},
    Signature{"audio/mpeg", {0, "\xff\xfb"sv}, {}},
    Signature{"audio/mpeg", {0, "\xff\xf3"sv}, {}},
    Signature{"audio/mpeg", {0, "\xff\xf2"sv}, {}},
    Signature{"audio/ogg", {0, "OggS"sv}, {}},
    Signature{"audio/x-flac", {0, "fLaC"sv}, {}},
    Signature{"audio/x-wav", {0, "RIFF"sv}, {8, "WAVE"sv}},
    Signature{"video/mp4", {4, "ftyp"sv}, {}},
    Signature{"video/webm", {0, "\x1a\x45\xdf\xa3"sv}, {}},
    Signature{"text/xml", {0, "<?xml"sv}, {}},
    Signature{"text/x-shellscript", {0, "#!"sv}, {}},
};
// clang-format on

bool partMatches(const SignaturePart& part, std::span<const std::uint8_t> bytes) {
  if (part.bytes.empty()) return true;
  if (bytes.size() < part.offset + part.bytes.size()) return false;
  // The cast matters where char is signed: 0x89 would be held as -119 there and never equal the
  // byte 137.
  return std::equal(part.bytes.begin(), part.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(part.offset),
                    [](char expected, std::uint8_t actual) { return static_cast<std::uint8_t>(expected) == actual; });
}

// An HTML document: "<!doctype html" or "<html", in any case, after optional
// leading whitespace.
bool looksLikeHtml(std::span<const std::uint8_t> bytes) {
  // Input that is empty or all whitespace leaves `it` at the end, where 0 bytes remain and both
  // prefixes fail.
  auto it = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t c) { return !g_ascii_isspace(c); });
  const auto startsWith = [&](std::string_view prefix) {
    if (static_cast<std::size_t>(bytes.end() - it) < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), it, [](char expected, std::uint8_t actual) {
      // Only the input byte is lowered, so the prefixes passed in must already be lower case.
      return g_ascii_tolower(static_cast<gchar>(actual)) == expected;
    });
  };
  return startsWith("<!doctype html") || startsWith("<html");
}

std::optional<std::string_view> sniffMimeType(std::span<const std::uint8_t> bytes) {
  // Table order decides where signatures overlap: content with "ftypavif" at offset 4 also fits
  // the shorter "ftyp" entry, so the avif entry has to stay ahead of video/mp4.
  for (const Signature& signature : kSignatures) {
    if (partMatches(signature.first, bytes) && partMatches(signature.second, bytes)) return signature.mime;
  }
  if (looksLikeHtml(bytes)) return "text/html";
  return std::nullopt;
}

// Looks up what follows the last dot, so "app.min.js" is found as "js". Without a dot the whole
// name is looked up: "about" has no entry and ends as text/html.
std::string_view mimeTypeByExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? name : name.substr(dot + 1);
  for (const ExtensionType& entry : kExtensionTypes) {
    if (entry.extension == extension) return entry.mime;
  }
  return "text/html";
}

// ---- Path resolution --------------------------------------------------------

int hexValue(char c) { return g_ascii_isxdigit(c) ? g_ascii_xdigit_value(c) : -1; }

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". A "%" without two hex digits
// after it is copied as it stands: "%41b%2" gives "Ab%2", since 4 * 16 + 1 is 65 and the last "%"
// has one digit left. A "+" is not turned into a space.
std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Invalid UTF-8 sequences become U+FFFD. A NUL is valid UTF-8 and stays:
// the glib helper would replace it too, so it only sees the runs between them.
std::string validUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (;;) {
    const std::size_t nul = bytes.find('\0');
    const std::string_view run = bytes.substr(0, nul);
    // An empty run is skipped because its data pointer may be null, as with an empty asset, and
    // GLib expects a real string. The result can be appended as a C string because no run contains
    // a NUL.
    if (!run.empty()) {
      const GCharPtr valid(g_utf8_make_valid(run.data(), static_cast<gssize>(run.size())));
      out += valid.get();
    }
    if (nul == std::string_view::npos) return out;
    out += '\0';
    bytes.remove_prefix(nul + 1);
  }
}

// Lookups use a leading slash, which assetName removes: "about.html" becomes "/about.html", and a
// slash already there is not doubled.
std::string assetKey(std::string_view name) {
  return name.starts_with('/') ? std::string(name) : "/" + std::string(name);
}

// The path of a request address, or "" when it is not on the local host.
std::string_view requestPath(std::string_view uri) {
  // With neither a query nor a fragment, find_first_of gives npos and substr keeps the whole
  // address.
  uri = uri.substr(0, uri.find_first_of("?#"));
  const std::string prefix = std::string(ids::kAssetScheme) + "://" + std::string(kLocalHost);
  // The result is a view into the caller's text and lives no longer than that. An empty result is
  // turned into index.html by assetName, so an address on another host is looked up like the root
  // page.
  return uri.starts_with(prefix) ? uri.substr(prefix.size()) : std::string_view{};
}

// Maps "/docs/" to "docs", "/a%20b.js" to "a b.js" and "/" to "index.html". The trailing slash is
// dropped before decoding, so one written as "%2F" stays. UTF-8 repair has to follow decoding,
// since escapes can produce invalid bytes.
std::string assetName(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = validUtf8(percentDecode(path));
  if (decoded.empty()) return std::string(kIndex);
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

struct FoundAsset {
  std::string key;
  Bytes bytes;
};

// For "about" the keys tried are "/about", "/about.html", "/about/index.html" and "/index.html".
// The key that matched is returned with the bytes, because the caller needs to know what was
// really found. The result is empty only when the index page is missing too.
std::optional<FoundAsset> findAsset(const std::string& name, const EmbeddedAssetTable& table) {
  const auto lookUp = [&](const std::string& candidate) -> std::optional<FoundAsset> {
    std::string key = assetKey(candidate);
    if (auto bytes = table.getAsset(key)) return FoundAsset{std::move(key), std::move(*bytes)};
    return std::nullopt;
  };
  if (auto found = lookUp(name)) return found;
  g_debug("Asset `%s` not found; fallback to %s.html", name.c_str(), name.c_str());
  if (auto found = lookUp(name + ".html")) return found;
  g_debug("Asset `%s` not found; fallback to %s/index.html", name.c_str(), name.c_str());
  if (auto found = lookUp(name + "/index.html")) return found;
  g_debug("Asset `%s` not found; fallback to index.html", name.c_str());
  return lookUp(std::string(kIndex));
}

}  // namespace

std::string_view assetMimeType(std::string_view name, std::span<const std::uint8_t> bytes) {
  // Names ending in ".svg" skip sniffing because an SVG file may open with "<?xml", which the
  // signature table would report as text/xml.
  if (!name.ends_with(".svg")) {
    if (const auto sniffed = sniffMimeType(bytes); sniffed && *sniffed != "text/plain") return *sniffed;
  }
  return mimeTypeByExtension(name);
}

std::string webviewOriginText(std::string_view initialUrl) {
  const std::string url(initialUrl);
  // Parsed from a std::string copy because GLib needs a terminating NUL, which a string_view does
  // not promise. The error is not asked for: any parse failure gives "null".
  const GUriPtr uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri) return "null";
  const GCharPtr scheme(g_ascii_strdown(g_uri_get_scheme(uri.get()), -1));
  const char* rawHost = g_uri_get_host(uri.get());
  if (std::string_view(scheme.get()) == "data" || rawHost == nullptr || *rawHost == '\0') return "null";

  struct SpecialScheme {
    std::string_view name;
    int defaultPort;
  };
  // GLib reports -1 for an address without a port, so -1 for "file" means that a port written in a
  // file address is never taken as its default.
  constexpr std::array kSpecialSchemes{SpecialScheme{"http", 80}, SpecialScheme{"https", 443},
                                       SpecialScheme{"ws", 80},   SpecialScheme{"wss", 443},
                                       SpecialScheme{"ftp", 21},  SpecialScheme{"file", -1}};
  const auto special = std::find_if(kSpecialSchemes.begin(), kSpecialSchemes.end(),
                                    [&](const SpecialScheme& s) { return s.name == scheme.get(); });

  // Hosts of the web's own schemes are case-insensitive; serialise them in
  // lower case as browsers do. IPv6 literals keep their brackets.
  std::string host = special != kSpecialSchemes.end() ? GCharPtr(g_ascii_strdown(rawHost, -1)).get() : rawHost;
  // GLib returns an IPv6 host without brackets, and a colon in the host marks one: "::1" becomes
  // "[::1]", which keeps it apart from a port.
  if (host.find(':') != std::string::npos) host = "[" + host + "]";

  std::string origin = std::string(scheme.get()) + "://" + host;
  const int port = g_uri_get_port(uri.get());
  // For https, port 443 is left out and 8443 is appended as ":8443". A scheme outside the table
  // has no known default, so its port is kept whenever one is given.
  if (port >= 0 && (special == kSpecialSchemes.end() || port != special->defaultPort)) {
    origin += ":" + std::to_string(port);
  }
  return origin;
}

AssetResponse serveLocalAsset(std::string_view originText, std::string_view requestUri,
                              const EmbeddedAssetTable& table) {
  AssetResponse response;
  // Added before the lookup so that the error answer carries it as well.
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(originText));

  const std::string name = assetName(requestPath(requestUri));
  std::optional<FoundAsset> found = findAsset(name, table);
  if (!found) {
    const std::string error = "asset not found: " + name;
    // The name comes from the request and may contain "%", so it is passed as an argument and not
    // as the format.
    g_info("%s", error.c_str());
    response.status = 500;
    response.contentType = "text/plain";
    response.body.assign(error.begin(), error.end());
    return response;
  }

  // Tests the matched key and not the requested name: "about" may have been answered from
  // "/about.html". The repaired text can be longer than the asset, as U+FFFD takes three bytes in
  // UTF-8.
  if (found->key.ends_with(".html")) {
    // Pages are served as text; with no content security policy configured
    // the text is otherwise unchanged.
    const std::string text = validUtf8({reinterpret_cast<const char*>(found->bytes.data()), found->bytes.size()});
    found->bytes.assign(text.begin(), text.end());
  }
  // Must come before the move below, which empties the bytes that the type is sniffed from.
  response.contentType = std::string(assetMimeType(name, found->bytes));
  response.body = std::move(found->bytes);
  return response;
}

}  // namespace trellune
