// Parsing of bridge scheme requests and posted messages.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bridge/posted_message.hpp"
#include "bridge/scheme_request.hpp"
#include "tests/unit/error_kind.hpp"

namespace trellune {
namespace {

using nlohmann::json;

// The copy owns its storage, so a body built from a temporary string stays valid. Built from a
// string literal, the view ends at the first NUL byte; the bodies used here contain none.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The baseline that the tests spoil one part at a time, so it has to parse as it stands. The order
// of the headers matters as well: several tests reach Content-Type as `headers[0]`, and one relies
// on Origin directly following the invoke key.
SchemeRequest validRequest() {
  return SchemeRequest{"POST",
                       "/plugin%3Aapp%7Cversion",
                       {{"Content-Type", "application/json"},
                        {"Trellune-Invoke-Key", "abcdefghij0123456789"},
                        {"Origin", "https://trellune.webapps.example"},
                        {"Trellune-Callback", "12"},
                        {"Trellune-Error", "13"}},
                       bytesOf(R"({"a":1})")};
}

// Applies `edit` to the named header: nullopt removes it.
SchemeRequest withHeader(std::string_view name, std::optional<std::string> value) {
  auto request = validRequest();
  for (auto it = request.headers.begin(); it != request.headers.end(); ++it) {
    // This comparison is exact, unlike the parser's own lookup. A name spelled in another case
    // would miss the entry, and then a value would be appended as a second header while nullopt
    // would change nothing.
    if (it->first != name) continue;
    if (value)
      it->second = *value;
    else
      request.headers.erase(it);
    // Returning here keeps the loop from advancing `it`, which `erase` has just invalidated.
    return request;
  }
  if (value) request.headers.emplace_back(name, *value);
  return request;
}

// The path shows the decoding of the command: the leading slash is dropped, %3A becomes ':' and
// %7C becomes '|', giving "plugin:app|version".
TEST(SchemeRequest, ValidRequestBecomesInvocation) {
  auto parsed = parseSchemeRequest(validRequest());
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->command, "plugin:app|version");
  EXPECT_EQ(parsed->callback, 12U);
  EXPECT_EQ(parsed->error, 13U);
  EXPECT_EQ(parsed->url, "https://trellune.webapps.example");
  EXPECT_EQ(parsed->invokeKey, "abcdefghij0123456789");
  EXPECT_FALSE(parsed->schemeBlocked);
  // `std::get` throws if the body holds another alternative, so this line also checks that an
  // application/json body was parsed and not kept as raw bytes.
  EXPECT_EQ(std::get<nlohmann::ordered_json>(parsed->body), nlohmann::ordered_json({{"a", 1}}));
  // Headers that were read into fields of their own, such as the callback and the invoke key,
  // still stay in the list.
  EXPECT_EQ(parsed->headers.size(), 5U);
}

// The rows follow the order in which the parser checks: content type, invoke key, Origin,
// callback, error, then the body's type. Each expected text is compared whole, so rewording a
// message or moving a check shows up here.
TEST(SchemeRequest, EachFailureInParseOrder) {
  struct Row {
    const char* what;
    SchemeRequest request;
    std::string expected;
  };
  // Four required headers are missing at once, so the message shows which check comes first.
  auto noHeaders = validRequest();
  noHeaders.headers = {{"Content-Type", "application/json"}};
  auto withBody = [](std::string type, const std::string& body) {
    auto r = withHeader("Content-Type", std::move(type));
    r.body = bytesOf(body);
    return r;
  };
  const std::vector<Row> rows = {
      {"unparsable content type", withHeader("Content-Type", "json"), "unknown content type"},
      {"content type without subtype", withHeader("Content-Type", "application/"), "unknown content type"},
      {"several headers missing: invoke key first", noHeaders, "missing Trellune-Invoke-Key header"},
      {"missing invoke key even with bad Origin",
       [] {
         // Removing the invoke key moves Origin from index 2 to index 1, so the next line spoils
         // Origin and not the key. With both faults present, the missing key must still be the one
         // reported.
         auto r = withHeader("Trellune-Invoke-Key", std::nullopt);
         r.headers[1].second = "not a url";
         return r;
       }(),
       "missing Trellune-Invoke-Key header"},
      {"invoke key not visible ASCII", withHeader("Trellune-Invoke-Key", "k\x01y"),
       "Trellune invoke key header value must be a string"},
      {"missing Origin", withHeader("Origin", std::nullopt), "missing Origin header"},
      {"Origin not ASCII", withHeader("Origin", "https://\xC3\xA9.example"), "Origin header value must be a string"},
      {"Origin relative", withHeader("Origin", "/path"), "Origin header is not a valid URL"},
      {"Origin null", withHeader("Origin", "null"), "Origin header is not a valid URL"},
      {"missing callback", withHeader("Trellune-Callback", std::nullopt), "missing Trellune-Callback header"},
      {"callback not ASCII", withHeader("Trellune-Callback", "1\x7f"),
       "Trellune callback header value must be a string"},
      {"callback not numeric", withHeader("Trellune-Callback", "twelve"),
       "Trellune callback header value must be a numeric string"},
      {"missing error", withHeader("Trellune-Error", std::nullopt), "missing Trellune-Error header"},
      {"error not ASCII", withHeader("Trellune-Error", "\xFF"), "Trellune error header value must be a string"},
      {"error overflows", withHeader("Trellune-Error", "4294967296"),
       "Trellune error header value must be a numeric string"},
      {"text body", withBody("text/plain", "hi"), "content type text/plain is not implemented"},
      {"JSON with parameters is another type", withBody("application/json; charset=UTF-8", "{}"),
       "content type application/json; charset=utf-8 is not implemented"},
  };
  for (const auto& row : rows) {
    // Rows have valid values for whatever is checked before their own fault; otherwise an earlier
    // message would hide the expected one. "4294967296", for example, is 2^32, one more than 32
    // bits can hold, and it is reached only because the callback "12" has already passed.
    auto parsed = parseSchemeRequest(row.request);
    ASSERT_FALSE(parsed) << row.what;
    EXPECT_EQ(parsed.error(), row.expected) << row.what;
  }
}

// What a caller can tell apart: one row per kind of refusal of each
// transport. A JSON failure keeps the reader's own text.
TEST(BridgeInput, RefusalsSayWhatKindOfFaultTheyAre) {
  // The content type stays application/json, so the text reaches the JSON reader and any failure
  // comes from there.
  const auto withJsonBody = [](const std::string& text) {
    auto request = validRequest();
    request.body = bytesOf(text);
    return request;
  };
  // The brackets balance, which leaves depth as the only fault. 200 levels is well past the 129
  // that the ReadJson test below still accepts.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string url = "https://x.example/";
  struct Row {
    const char* what;
    // Holding the result, not the input, lets both transports share one table: their parsers take
    // different arguments but return the same type.
    Result<CommandInvocation> parsed;
    ErrorKind kind;
    std::string_view textPart;
  };
  const Row rows[] = {
      {"request header missing", parseSchemeRequest(withHeader("Origin", std::nullopt)), ErrorKind::Invalid,
       "missing Origin header"},
      {"request body not JSON", parseSchemeRequest(withJsonBody("{\"a\":")), ErrorKind::Parse, "parse error"},
      {"request body nested too deeply", parseSchemeRequest(withJsonBody(deep)), ErrorKind::TooLarge,
       "recursion limit"},
      {"message field missing", parsePostedMessage(R"({"callback":1})", url), ErrorKind::Invalid,
       "missing field `cmd`"},
      {"message not JSON", parsePostedMessage("{", url), ErrorKind::Parse, "parse error"},
      {"message nested too deeply", parsePostedMessage(deep, url), ErrorKind::TooLarge, "recursion limit"},
  };
  for (const auto& row : rows) {
    ASSERT_FALSE(row.parsed) << row.what;
    EXPECT_EQ(row.parsed.errorKind(), row.kind) << row.what << ": " << row.parsed.error();
    // Only a part is matched because a JSON failure carries more of the reader's wording than the
    // row spells out. The kind on the line above is compared exactly.
    EXPECT_TRUE(row.parsed.error().contains(row.textPart)) << row.what << ": " << row.parsed.error();
  }
}

// A repeated key overwrites the value in the slot it first took: {"b":1,"a":2,"b":3} gives b its
// first place and the value 3, so it dumps as {"b":3,"a":2}. The same holds for objects nested in
// arrays.
TEST(ReadJson, MembersKeepTheOrderOfTheTextAndARepeatedKeyItsFirstPlaceAndLastValue) {
  struct Row {
    const char* what;
    std::string text;
    std::string dumped;
  };
  const std::vector<Row> rows = {
      {"page order, not sorted", R"({"width":1,"height":2,"a":{"z":1,"b":2}})",
       R"({"width":1,"height":2,"a":{"z":1,"b":2}})"},
      {"repeated key", R"({"b":1,"a":2,"b":3})", R"({"b":3,"a":2})"},
      {"repeated key inside an array", R"([{"k":1,"k":2,"j":0}])", R"([{"k":2,"j":0}])"},
      {"scalars", R"([null,true,-1,18446744073709551615,1.5,"é"])",
       "[null,true,-1,18446744073709551615,1.5,\"\\u00e9\"]"},
      {"nested to the limit", std::string(129, '[') + std::string(129, ']'),
       std::string(129, '[') + std::string(129, ']')},
  };
  for (const auto& row : rows) {
    auto parsed = readJson(row.text);
    ASSERT_TRUE(parsed) << row.what << ": " << parsed.error();
    EXPECT_EQ(parsed->dump(-1, ' ', true), row.dumped) << row.what;
  }
}

TEST(ReadJson, AnObjectOfManyKeysParsesInLinearishTime) {
  // 400 000 distinct keys, then every one repeated: a parser that looks
  // each key up on insertion would take minutes.
  std::string text = "{";
  // Round 0 gives each key the value 0 and round 1 gives it 1, so the value found later tells
  // which occurrence won.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 400000; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(round) + ",";
  // Each member was written with a trailing comma; the last one is overwritten by the closing
  // brace, which makes the text valid JSON.
  text.back() = '}';
  const auto start = std::chrono::steady_clock::now();
  auto parsed = readJson(text);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(parsed) << parsed.error();
  // The text has 800 000 members, but the repeats must fold into the first 400 000.
  EXPECT_EQ(parsed->size(), 400000U);
  EXPECT_EQ(parsed->begin().key(), "k0");
  EXPECT_EQ(parsed->begin().value(), 1) << "the last value of a repeated key";
  // The bound is deliberately loose so that a slow machine passes; it separates growth rates and
  // does not measure speed. The cast drops fractions, so anything under 20 full seconds is
  // accepted.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 20) << "parsing was quadratic";
}

TEST(SchemeRequest, BodyOverTheCapIsRefusedWhateverItsType) {
  for (const char* type : {"application/octet-stream", "application/json"}) {
    auto request = validRequest();
    request.headers[0].second = type;
    // One byte over the cap. A run of '1' digits is also well-formed JSON, so a refusal can't be
    // blamed on the syntax of the body.
    request.body.assign(kMaxSchemeBodyBytes + 1, '1');
    auto parsed = parseSchemeRequest(std::move(request));
    ASSERT_FALSE(parsed) << type;
    EXPECT_EQ(parsed.error(), "request body too large: the limit is 64 MiB") << type;
    EXPECT_EQ(parsed.errorKind(), ErrorKind::TooLarge) << type;
  }
  auto request = validRequest();
  request.headers[0].second = "application/octet-stream";
  // Exactly the cap is still accepted, so the limit is inclusive. The raw type keeps this case to
  // the size check, without parsing 64 MiB as JSON.
  request.body.assign(kMaxSchemeBodyBytes, 7);
  auto parsed = parseSchemeRequest(std::move(request));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(std::get<Bytes>(parsed->body).size(), kMaxSchemeBodyBytes);
}

TEST(SchemeRequest, BodyKinds) {
  struct Row {
    const char* what;
    // nullopt sends the request without the header, which is not the same as sending an empty
    // value.
    std::optional<std::string> contentType;
    std::string body;
    InvocationBody expected;
  };
  // A content type with a non-ASCII byte is treated as if it were missing and the body stays raw,
  // whereas an ASCII value that can't be parsed, such as "json", is an error in the parse-order
  // test above.
  const std::vector<Row> rows = {
      {"empty JSON body is an empty object", "application/json", "", json::object()},
      {"media type compares case-insensitively", "Application/JSON", "[1]", json::array({1})},
      {"octet-stream is raw", "application/octet-stream", "\x01\x02", Bytes{1, 2}},
      {"no content type is raw", std::nullopt, "{}", bytesOf("{}")},
      {"non-ASCII content type counts as absent", "application/json\xC3\xA9", "{}", bytesOf("{}")},
  };
  for (const auto& row : rows) {
    auto request = withHeader("Content-Type", row.contentType);
    request.body = bytesOf(row.body);
    auto parsed = parseSchemeRequest(request);
    ASSERT_TRUE(parsed) << row.what << ": " << parsed.error();
    // Comparing variants checks the alternative as well as the value: the two raw bytes of "{}"
    // are not equal to an empty JSON object.
    EXPECT_EQ(parsed->body, row.expected) << row.what;
  }
}

TEST(SchemeRequest, HeaderNamesAreCaseInsensitive) {
  auto request = validRequest();
  for (auto& [name, value] : request.headers) {
    // `std::tolower` is undefined for negative values other than EOF, and plain `char` may be
    // signed, hence the cast to `unsigned char`.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  auto parsed = parseSchemeRequest(request);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->callback, 12U);
}

TEST(SchemeRequest, CallbackIds) {
  struct Row {
    const char* text;
    std::optional<std::uint32_t> expected;
  };
  // An id is an optional single '+' followed by decimal digits, with leading zeros allowed, up to
  // 4294967295 (2^32 - 1). Spaces, a minus sign, an exponent or a sign without digits are refused,
  // and a number that is too large is refused instead of wrapping round.
  const std::vector<Row> rows = {
      {"12", 12},         {"+12", 12},         {"0012", 12}, {"4294967295", 4294967295U},
      {"4294967296", {}}, {"99999999999", {}}, {"-1", {}},   {"", {}},
      {"+", {}},          {" 12", {}},         {"12 ", {}},  {"1e3", {}},
      {"++1", {}},
  };
  for (const auto& row : rows) {
    // The row "" sets a header that is present but empty, so it is expected to fail as not numeric
    // and not as missing.
    auto request = withHeader("Trellune-Callback", row.text);
    auto parsed = parseSchemeRequest(request);
    if (row.expected) {
      ASSERT_TRUE(parsed) << "'" << row.text << "': " << parsed.error();
      EXPECT_EQ(parsed->callback, *row.expected) << row.text;
    } else {
      ASSERT_FALSE(parsed) << "'" << row.text << "' should be refused";
      EXPECT_EQ(parsed.error(), "Trellune callback header value must be a numeric string") << row.text;
    }
  }
}

// Escapes are decoded to bytes first, and bytes that are not valid UTF-8 then become U+FFFD (EF BF
// BD). "/a%FFb" yields a, the replacement, b. A cut-off but well-begun sequence counts as one
// fault, while ED A0 80 gives three, since A0 may not follow ED and each byte is then replaced
// alone.
TEST(SchemeRequest, CommandKeyIsPercentDecodedLossily) {
  struct Row {
    const char* path;
    std::string expected;
  };
  // One case a line; the formatter would put each piece of a cut literal on a line of its own.
  // clang-format off
  const std::vector<Row> rows = {
      {"/plugin%3Awindow%7Cinner_size", "plugin:window|inner_size"},
      {"/plain", "plain"},
      {"/", ""},
      {"", ""},
      {"/%E2%82%AC", "\xE2\x82\xAC"},
      {"/a%FFb", "a\xEF\xBF\xBD" "b"},
      {"/%E2%82", "\xEF\xBF\xBD"},            // truncated sequence: one replacement
      {"/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"/%zz%4", "%zz%4"},                     // malformed escapes stay
  };
  // clang-format on
  for (const auto& row : rows) {
    auto request = validRequest();
    // The empty path is accepted too: a leading slash is dropped if there is one but is not
    // required, and an empty command is no parse error.
    request.path = row.path;
    auto parsed = parseSchemeRequest(request);
    ASSERT_TRUE(parsed) << row.path;
    EXPECT_EQ(parsed->command, row.expected) << row.path;
  }
}

// The page's URL comes from the caller's argument and not from the message, while the invoke key,
// which the other transport takes from a header, is a field of the JSON.
TEST(PostedMessage, ValidMessage) {
  auto parsed =
      parsePostedMessage(R"({"cmd":"plugin:app|version","callback":1,"error":2,"payload":{"x":null},)"
                         R"("options":{"customProtocolIpcBlocked":true,"headers":{"Trellune-Channel-Id":"4"}},)"
                         R"("__TRELLUNE_INVOKE_KEY__":"key"})",
                         "https://trellune.webapps.example/page");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->command, "plugin:app|version");
  EXPECT_EQ(parsed->callback, 1U);
  EXPECT_EQ(parsed->error, 2U);
  EXPECT_EQ(std::get<nlohmann::ordered_json>(parsed->body), nlohmann::ordered_json({{"x", nullptr}}));
  EXPECT_TRUE(parsed->schemeBlocked);
  // This must be an ASSERT, because the next line indexes the first header and would read out of
  // bounds on an empty list.
  ASSERT_EQ(parsed->headers.size(), 1U);
  EXPECT_EQ(parsed->headers[0].second, "4");
  EXPECT_EQ(parsed->invokeKey, "key");
  EXPECT_EQ(parsed->url, "https://trellune.webapps.example/page");

  // Leaving out `options` is allowed and means that the scheme is not blocked and there are no
  // headers. The payload may be an array as well as an object.
  auto bare = parsePostedMessage(R"({"cmd":"c","callback":1,"error":2,"payload":[],"__TRELLUNE_INVOKE_KEY__":"k"})",
                                 "https://x.example/");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_FALSE(bare->schemeBlocked);
  EXPECT_TRUE(bare->headers.empty());
}

TEST(PostedMessage, FieldErrors) {
  struct Row {
    const char* text;
    std::string expected;
  };
  // After the first row, which is no object at all, each message has a single fault with the other
  // required fields valid, so the order of the checks does not matter. Callback ids are JSON
  // integers here, not numeric strings, and both ends of the range are tried: -1 and 4294967296,
  // one past the largest u32.
  const std::vector<Row> rows = {
      {R"([1])", "invalid type: sequence, expected struct PostedMessage"},
      {R"({"callback":1,"error":2,"payload":{},"__TRELLUNE_INVOKE_KEY__":"k"})", "missing field `cmd`"},
      {R"({"cmd":1,"callback":1,"error":2,"payload":{},"__TRELLUNE_INVOKE_KEY__":"k"})",
       "invalid type: integer `1`, expected a string"},
      {R"({"cmd":"c","callback":-1,"error":2,"payload":{},"__TRELLUNE_INVOKE_KEY__":"k"})",
       "invalid type: integer `-1`, expected u32"},
      {R"({"cmd":"c","callback":1,"error":4294967296,"payload":{},"__TRELLUNE_INVOKE_KEY__":"k"})",
       "invalid type: integer `4294967296`, expected u32"},
      {R"({"cmd":"c","callback":1,"error":2,"__TRELLUNE_INVOKE_KEY__":"k"})", "missing field `payload`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"options":{"customProtocolIpcBlocked":"yes"},)"
       R"("__TRELLUNE_INVOKE_KEY__":"k"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"options":{"headers":{"a":1}},)"
       R"("__TRELLUNE_INVOKE_KEY__":"k"})",
       "invalid type: integer `1`, expected a string"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{}})", "missing field `__TRELLUNE_INVOKE_KEY__`"},
  };
  for (const auto& row : rows) {
    auto parsed = parsePostedMessage(row.text, "https://x.example/");
    ASSERT_FALSE(parsed) << row.text;
    EXPECT_EQ(parsed.error(), row.expected) << row.text;
  }
}

}  // namespace
}  // namespace trellune
