// Reply formats: scheme responses, posted-message scripts and the
// channel-send primitive with its size thresholds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/posted_message.hpp"
#include "bridge/reply.hpp"

namespace trellune {
namespace {

using nlohmann::json;

// Every delivery opens with the entry and the owning document's token.
const std::string kDeliver = R"(window.__TRELLUNE_INTERNALS__.deliver(["tok-1", )";
// The token is the one in kDeliver, so scripts made for this owner begin with that text.
const PageDocument kOwner{"main", 1, "tok-1"};

// Returns the first match. A missing header reads as a marker text, which lets a table row expect
// absence and tells it apart from an empty value.
std::string header(const SchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  return "<absent>";
}

std::string bodyText(const SchemeResponse& response) { return std::string(response.body.begin(), response.body.end()); }

// A JSON object text of exactly `size` bytes.
std::string objectOfSize(std::size_t size) {
  std::string text = R"({"k":")";
  // The opening takes 6 bytes and the closing 2, so a size of 8192 adds 8184 x's. The size must be
  // at least 8, or the unsigned subtraction wraps.
  text += std::string(size - text.size() - 2, 'x');
  text += "\"}";
  return text;
}

CommandInvocation invocation(bool schemeBlocked, std::string command = "plugin:app|version") {
  CommandInvocation inv;
  inv.command = std::move(command);
  // Success and failure get different ids, so a script shows which one was used: 7 for a result, 8
  // for an error.
  inv.callback = 7;
  inv.error = 8;
  inv.schemeBlocked = schemeBlocked;
  return inv;
}

TEST(SchemeResponse, Formats) {
  struct Row {
    const char* what;
    SchemeResponse response;
    int status;
    std::string contentType;
    std::string outcome;
    std::string body;
  };
  // A failed command still answers 200 and tells its outcome in the Trellune-Response header,
  // while the 500 and 405 rows carry no outcome at all.
  const std::vector<Row> rows = {
      {"JSON success", schemeReply(CommandReply::ok(json{{"a", 1}})), 200, "application/json", "ok", R"({"a":1})"},
      {"bytes success", schemeReply(CommandReply::okBytes({65, 66})), 200, "application/octet-stream", "ok", "AB"},
      {"failure", schemeReply(CommandReply::error("nope")), 200, "application/json", "error", "\"nope\""},
      {"malformed", schemeFailure("missing Origin header"), 500, "text/plain", "<absent>", "missing Origin header"},
      {"options", *answerByMethod("OPTIONS"), 200, "", "<absent>", ""},
      {"GET", *answerByMethod("GET"), 405, "text/plain", "<absent>", "only POST and OPTIONS are allowed"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.response.status, row.status) << row.what;
    EXPECT_EQ(row.response.contentType, row.contentType) << row.what;
    EXPECT_EQ(header(row.response, "Trellune-Response"), row.outcome) << row.what;
    EXPECT_EQ(bodyText(row.response), row.body) << row.what;
    EXPECT_EQ(header(row.response, "Access-Control-Allow-Origin"), "*") << row.what;
    EXPECT_EQ(header(row.response, "Access-Control-Expose-Headers"), "Trellune-Response") << row.what;
  }
  EXPECT_EQ(header(*answerByMethod("OPTIONS"), "Access-Control-Allow-Headers"), "*");
  // An empty result leaves POST without a ready-made answer.
  EXPECT_FALSE(answerByMethod("POST"));
}

TEST(JsonValueFields, TextAboveThresholdForObjectsAndArrays) {
  const std::string atLimit = objectOfSize(kJsonParseThreshold);
  const std::string above = objectOfSize(kJsonParseThreshold + 1);
  // A text exactly at the threshold still goes inline; one byte more switches to text, where the
  // whole JSON is wrapped once more as a JSON string. json(above) builds a string value from the
  // std::string rather than parsing it.
  EXPECT_EQ(jsonValueFields(atLimit), "\"json\", " + atLimit);
  EXPECT_EQ(jsonValueFields(above), "\"text\", " + json(above).dump());
  const std::string longString = "\"" + std::string(kJsonParseThreshold + 10, 'x') + "\"";
  // A string value past the threshold stays inline, because the switch applies to objects and
  // arrays.
  EXPECT_EQ(jsonValueFields(longString), "\"json\", " + longString);

  // The text is one JSON string whatever the value holds: quotes, escapes,
  // line breaks and the separators that once ended a script literal.
  const std::string tricky = R"(["it's",")" + std::string(kJsonParseThreshold, 'y') + "\u2028\\\"\\n\"]";
  const auto fields = jsonValueFields(tricky);
  ASSERT_EQ(fields.rfind("\"text\", ", 0), 0U);
  // The "text" prefix with its quotes, comma and space is 8 characters; parsing the rest must give
  // back the exact input.
  EXPECT_EQ(json::parse(fields.substr(8)).get<std::string>(), tricky);
}

TEST(Delivery, EveryScriptIsOneJsonArrayOpeningWithTheToken) {
  // One queue serves all rows, and a braced list is evaluated from left to right, so the first
  // queued body gets id 0 and the second id 1. Reordering the queued rows changes the ids they
  // must expect.
  ChannelDataQueue queue;
  const std::string big = objectOfSize(20000);
  struct Row {
    const char* what;
    std::string script;
    std::string expected;
  };
  // The route depends on kind, size and scheme: 2000 bytes go to the queue and leave only a fetch
  // id in the script, while a blocked scheme keeps even the 20000-byte object in the script. On an
  // indexed channel the last number is the message's index.
  const std::vector<Row> rows = {
      {"failure goes to the error id", postedReplyScript(invocation(false), CommandReply::error("bad"), queue, kOwner),
       kDeliver + R"(8, "reply", "json", "bad"]))"},
      {"non-object JSON inline", postedReplyScript(invocation(false), CommandReply::ok("0.1.0"), queue, kOwner),
       kDeliver + R"(7, "reply", "json", "0.1.0"]))"},
      {"small object on the reply channel is inline",
       postedReplyScript(invocation(false), CommandReply::ok(json{{"a", 1}}), queue, kOwner),
       kDeliver + R"(7, "reply", "json", {"a":1}]))"},
      {"blocked scheme: bytes as number array",
       postedReplyScript(invocation(true), CommandReply::okBytes({1, 2, 255}), queue, kOwner),
       kDeliver + R"(7, "reply", "json", [1,2,255]]))"},
      {"channel allowed: bytes as buffer",
       postedReplyScript(invocation(false), CommandReply::okBytes({1, 2}), queue, kOwner),
       kDeliver + R"(7, "reply", "bytes", [1,2]]))"},
      {"channel fetch never uses a channel",
       postedReplyScript(invocation(false, "plugin:__TRELLUNE_CHANNEL__|fetch"), CommandReply::okBytes({3}), queue,
                         kOwner),
       kDeliver + R"(7, "reply", "json", [3]]))"},
      {"blocked scheme: a large object travels as text",
       postedReplyScript(invocation(true), CommandReply::okJsonText(big), queue, kOwner),
       kDeliver + R"(7, "reply", "text", )" + json(big).dump() + "])"},
      {"indexed channel message", channelSendScript({5, 3}, CommandReply::ok(json{1}), queue, kOwner),
       kDeliver + R"(5, "message", "json", [1], 3]))"},
      {"indexed channel bytes", channelSendScript({5, 4}, CommandReply::okBytes({7}), queue, kOwner),
       kDeliver + R"(5, "message", "bytes", [7], 4]))"},
      {"reply channel, queued", channelSendScript({5, std::nullopt}, CommandReply::okBytes(Bytes(2000)), queue, kOwner),
       kDeliver + R"(5, "reply", "fetch", 0]))"},
      {"indexed channel, queued", channelSendScript({6, 9}, CommandReply::okBytes(Bytes(2000)), queue, kOwner),
       kDeliver + R"(6, "message", "fetch", 1, 9]))"},
      {"channel end", channelEndScript("tok-1", 6, 2), kDeliver + R"(6, "end", 2]))"},
      {"a token is written as a JSON string", channelEndScript("a\"b", 6, 2),
       R"(window.__TRELLUNE_INTERNALS__.deliver(["a\"b", 6, "end", 2]))"},
      {"dropped: no token, the id alone", droppedDeliveryScript(9),
       R"(window.__TRELLUNE_INTERNALS__.deliver(["", 9]))"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.script, row.expected) << row.what;
    // The engine reads the one argument as JSON only if it is JSON.
    const std::string open = "window.__TRELLUNE_INTERNALS__.deliver(";
    ASSERT_EQ(row.script.rfind(open, 0), 0U) << row.what;
    // Cuts off the opening and the final parenthesis, leaving the array alone.
    const auto argument = row.script.substr(open.size(), row.script.size() - open.size() - 1);
    EXPECT_TRUE(json::accept(argument)) << row.what << ": " << argument;
  }
  EXPECT_EQ(queue.size(), 2U) << "only the two queued bodies";
}

TEST(ChannelSend, Thresholds) {
  struct Row {
    const char* what;
    CommandReply body;
    bool fetched;
  };
  // The limits are the first sizes to be fetched: 8192 bytes of JSON text, but 1024 raw bytes.
  const std::vector<Row> rows = {
      {"JSON 8191 bytes inline", CommandReply::okJsonText(objectOfSize(8191)), false},
      {"JSON 8192 bytes fetched", CommandReply::okJsonText(objectOfSize(8192)), true},
      {"bytes 1023 inline", CommandReply::okBytes(Bytes(1023, 9)), false},
      {"bytes 1024 fetched", CommandReply::okBytes(Bytes(1024, 9)), true},
  };
  for (const auto& row : rows) {
    // A new queue for each row gives its first stored body id 0, which the take below relies on.
    ChannelDataQueue queue;
    auto script = channelSendScript(ChannelTarget{5, std::nullopt}, row.body, queue, kOwner);
    const bool fetched = script.find("\"fetch\"") != std::string::npos;
    EXPECT_EQ(fetched, row.fetched) << row.what;
    auto stored = queue.take(0, kOwner);
    // Script and queue must agree: a fetch script without a stored body would give the page
    // nothing to get, and a stored body without a fetch script would stay unclaimed.
    EXPECT_EQ(stored.has_value(), row.fetched) << row.what;
    if (stored) {
      EXPECT_EQ(stored->json, row.body.json) << row.what;
      EXPECT_EQ(stored->bytes, row.body.bytes) << row.what;
    }
  }
}

TEST(ConsoleError, QuotesTheTextAsJson) {
  EXPECT_EQ(consoleErrorScript("bad \"x\"\n"), R"(console.error("bad \"x\"\n"))");
  // A posted "\u00e9" fails to parse with an error that quotes its first byte alone.
  auto parseError = parsePostedMessage("\xC3\xA9", "https://h.example/");
  ASSERT_FALSE(parseError);
  // EF BF BD is U+FFFD, the replacement character, in UTF-8. A lone C3 only starts a two-byte
  // sequence, so it is not valid UTF-8 and cannot stand in a JSON string as it is.
  EXPECT_NE(consoleErrorScript(std::string_view(parseError.error())).find("\xEF\xBF\xBD"), std::string::npos)
      << parseError.error();
  EXPECT_EQ(consoleErrorScript("last read: '\xC3'"), "console.error(\"last read: '\xEF\xBF\xBD'\")");
}

TEST(ChannelDataQueue, OnlyTheOwningDocumentFetchesAndBodiesGoWithTheirDocument) {
  ChannelDataQueue queue;
  const std::uint32_t first = queue.push(CommandReply::okBytes({1}), kOwner);
  const std::uint32_t second = queue.push(CommandReply::okBytes({2}), kOwner);
  const std::uint32_t other = queue.push(CommandReply::okBytes({3}), PageDocument{"other", 1, "tok-o"});
  // The second stranger differs from the owner in its token alone, and the last one in its web
  // view alone, so both have to be compared.
  const std::vector<std::pair<const char*, PageDocument>> strangers = {
      {"the next document of the web view", {"main", 2, "tok-2"}},
      {"the next document, before the shell counted it", {"main", 1, "tok-2"}},
      {"a fetch without a token", {"main", 1, ""}},
      {"another web view", {"other", 1, "tok-1"}},
  };
  for (const auto& [what, requester] : strangers) EXPECT_FALSE(queue.take(first, requester)) << what;
  // A successful take also removes the body, as the final size of 0 requires.
  ASSERT_TRUE(queue.take(first, kOwner)) << "a stranger's attempt must leave the body in place";
  // Drops the bodies of main that belong to a document other than number 2; second is still queued
  // at this point and goes with its document.
  queue.keepOnly("main", 2);  // the web view committed its next document
  EXPECT_FALSE(queue.take(second, kOwner)) << "a body must go with its document";
  EXPECT_TRUE(queue.take(other, PageDocument{"other", 1, "tok-o"})) << "other web views keep theirs";
  queue.push(CommandReply::okBytes({4}), PageDocument{"main", 2, "tok-2"});
  // With no document to keep, all of main's bodies go, including the one just pushed for document
  // 2. As first and other were taken and second was dropped, the queue ends empty.
  queue.keepOnly("main", std::nullopt);  // the web view ended
  EXPECT_EQ(queue.size(), 0U);
}

}  // namespace
}  // namespace trellune
