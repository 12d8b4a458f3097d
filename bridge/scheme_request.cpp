/*
 * Checks a request step by step and fills the invocation as it goes, returning at the first
 * failure, so the order of the steps decides which error the page sees. The header steps share
 * small helpers that build the error texts, and the content type goes through a scanner that eats
 * its text from the front. That type is parsed early but only decides at the end whether the body
 * is handed on raw or read as JSON. The command key is percent-decoded to bytes first and then
 * repaired to valid UTF-8.
 */
#include "bridge/scheme_request.hpp"

#include <algorithm>

#include "access/url.hpp"
#include "config/identifiers.hpp"

namespace trellune {
namespace {

// These are the characters HTTP allows in a token; blanks, quotes, "/", ";" and "=" are outside
// the set and therefore end one.
bool isTokenChar(char c) {
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         kSymbols.find(c) != std::string_view::npos;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Folds ASCII letters only, so the result does not depend on the locale and other bytes pass
// unchanged.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

// Cursor over a header value.
struct Scanner {
  // What is still unread; it views the caller's text, which must outlive the scanner.
  std::string_view rest;

  void skipBlanks() {
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
  }
  bool take(char c) {
    if (rest.empty() || rest.front() != c) return false;
    rest.remove_prefix(1);
    return true;
  }
  // Takes the longest run of token characters, which may be empty; callers that need one must
  // check.
  std::string_view token() {
    std::size_t n = 0;
    while (n < rest.size() && isTokenChar(rest[n])) ++n;
    auto out = rest.substr(0, n);
    rest.remove_prefix(n);
    return out;
  }
  // Expects the opening quote to be taken already. Returns the text with its backslash escapes
  // resolved, or nothing when the closing quote is missing or a backslash comes last.
  std::optional<std::string> quoted() {
    std::string out;
    while (!rest.empty()) {
      char c = rest.front();
      rest.remove_prefix(1);
      if (c == '"') return out;
      if (c == '\\') {
        if (rest.empty()) return std::nullopt;
        c = rest.front();
        rest.remove_prefix(1);
      }
      out.push_back(c);
    }
    return std::nullopt;
  }
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A request whose headers or content type are not what they must be.
Error invalidRequest(std::string text) { return fail(std::move(text), ErrorKind::Invalid); }

// "Trellune <role> header value must be <rest>"
Error headerError(std::string_view role, std::string_view rest) {
  std::string out(ids::kHeaderWord);
  out.append(" ").append(role).append(" header value must be ").append(rest);
  return invalidRequest(std::move(out));
}

Error missingHeader(std::string_view name) { return invalidRequest("missing " + std::string(name) + " header"); }

// Callback or error id header: steps (e) and (f).
Result<std::uint32_t> idHeader(const HeaderList& headers, std::string_view name, std::string_view role) {
  const std::string* value = findHeader(headers, name);
  if (value == nullptr) return missingHeader(name);
  if (!isVisibleAscii(*value)) return headerError(role, "a string");
  auto id = parseDecimalU32(*value);
  if (!id) return headerError(role, "a numeric string");
  return *id;
}

}  // namespace

std::string MimeType::text() const {
  std::string out = type + "/" + subtype;
  for (const auto& [name, value] : parameters) {
    out.append("; ").append(name).append("=");
    // An empty value, or one with a character outside the token set, has to be quoted to parse
    // again: `a b` is written as `"a b"`, while `utf-8` stays bare.
    bool plain = !value.empty() && std::all_of(value.begin(), value.end(), isTokenChar);
    if (plain) {
      out.append(value);
    } else {
      out.push_back('"');
      for (char c : value) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
      }
      out.push_back('"');
    }
  }
  return out;
}

// Blanks are accepted at the start, around ";" and at the end, but not around "/" or "=". Each ";"
// must be followed by a parameter, so "text/html;" is refused.
std::optional<MimeType> parseMimeType(std::string_view text) {
  Scanner in{text};
  in.skipBlanks();
  MimeType mime;
  mime.type = lower(in.token());
  if (mime.type.empty() || !in.take('/')) return std::nullopt;
  mime.subtype = lower(in.token());
  if (mime.subtype.empty()) return std::nullopt;
  in.skipBlanks();
  while (in.take(';')) {
    in.skipBlanks();
    auto name = lower(in.token());
    if (name.empty() || !in.take('=')) return std::nullopt;
    std::string value;
    if (in.take('"')) {
      auto quoted = in.quoted();
      if (!quoted) return std::nullopt;
      value = std::move(*quoted);
    } else {
      value = std::string(in.token());
      if (value.empty()) return std::nullopt;
    }
    // Only the charset value is folded, so "UTF-8" and "utf-8" compare equal; other values keep
    // their case.
    if (name == "charset") value = lower(value);
    mime.parameters.emplace_back(std::move(name), std::move(value));
    in.skipBlanks();
  }
  // Leftover text means a malformed value, such as the "x" in "text/html x".
  if (!in.rest.empty()) return std::nullopt;
  return mime;
}

std::string toValidUtf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    const unsigned char lead = at(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Length of the sequence and the allowed range of its second byte.
    std::size_t length = 0;
    // Four lead bytes narrow the second byte: E0 and F0 to shut out overlong forms, ED to shut out
    // surrogates, and F4 to stay within U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // A stray continuation byte or an impossible lead is replaced on its own.
    if (length == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    // Consume the longest valid prefix; a broken sequence becomes one U+FFFD.
    std::size_t k = 1;
    while (k < length && i + k < n) {
      const unsigned char c = at(i + k);
      const unsigned char lo = k == 1 ? low : 0x80;
      const unsigned char hi = k == 1 ? high : 0xBF;
      if (c < lo || c > hi) break;
      ++k;
    }
    if (k == length) {
      out.append(bytes.substr(i, length));
    } else {
      out.append(kReplacement);
    }
    // The byte that broke a sequence is not skipped but read again as a possible lead: E2 82 41
    // gives one U+FFFD and then "A".
    i += k;
  }
  return out;
}

std::string percentDecodeLossy(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text: "%41" becomes "A", while a final "%4" is copied as it
    // stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]);
      int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    raw.push_back(text[i]);
  }
  // Repair has to wait until all escapes are decoded, since one character may span several:
  // "%C3%A9" is a single "é".
  return toValidUtf8(raw);
}

std::string bodyTooLargeText() {
  return "request body too large: the limit is " + std::to_string(kMaxSchemeBodyBytes >> 20) + " MiB";
}

Result<CommandInvocation> parseSchemeRequest(SchemeRequest request) {
  CommandInvocation invocation;
  const HeaderList& headers = request.headers;

  // (a) The command key.
  std::string_view path = request.path;
  // Drops the leading slash, so "/a%20b" names the command "a b".
  if (!path.empty()) path.remove_prefix(1);
  invocation.command = percentDecodeLossy(path);

  // (b) The content type; a header that is not visible ASCII counts as absent.
  MimeType contentType{"application", "octet-stream", {}};  // without a usable header
  if (const std::string* value = findHeader(headers, "Content-Type"); value != nullptr && isVisibleAscii(*value)) {
    auto parsed = parseMimeType(*value);
    if (!parsed) return invalidRequest("unknown content type");
    contentType = std::move(*parsed);
  }

  // (c) The invoke key.
  const std::string* key = findHeader(headers, ids::kInvokeKeyHeader);
  if (key == nullptr) return missingHeader(ids::kInvokeKeyHeader);
  if (!isVisibleAscii(*key)) return headerError("invoke key", "a string");
  invocation.invokeKey = *key;

  // (d) The Origin.
  const std::string* origin = findHeader(headers, "Origin");
  if (origin == nullptr) return missingHeader("Origin");
  if (!isVisibleAscii(*origin)) return invalidRequest("Origin header value must be a string");
  // The parse only checks the header; the invocation keeps the text as sent.
  if (!parseUrl(*origin)) return invalidRequest("Origin header is not a valid URL");
  invocation.url = *origin;

  // (e), (f) The callback ids.
  TRELLUNE_TRY(invocation.callback, idHeader(headers, ids::kCallbackHeader, "callback"));
  TRELLUNE_TRY(invocation.error, idHeader(headers, ids::kErrorHeader, "error"));

  // (g) The body.
  if (request.body.size() > kMaxSchemeBodyBytes) return fail(bodyTooLargeText(), ErrorKind::TooLarge);
  static const MimeType kJson{"application", "json", {}};
  static const MimeType kBytes{"application", "octet-stream", {}};
  // Equality includes parameters, so "application/json; charset=utf-8" matches neither type and is
  // refused below.
  if (contentType == kBytes) {
    invocation.body = std::move(request.body);
  } else if (contentType == kJson) {
    if (request.body.empty()) {
      // An empty JSON body stands for an object without members, not for a parse error.
      invocation.body = nlohmann::ordered_json::object();
    } else {
      std::string_view text(reinterpret_cast<const char*>(request.body.data()), request.body.size());
      TRELLUNE_TRY(invocation.body, readJson(text));
    }
  } else {
    return invalidRequest("content type " + contentType.text() + " is not implemented");
  }

  // Moved last, because `headers`, `key` and `origin` all refer into the request's list until
  // here.
  invocation.headers = std::move(request.headers);
  return invocation;
}

}  // namespace trellune
