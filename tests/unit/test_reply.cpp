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

const std::string kRun = "window.__TRELLUNE_INTERNALS__.runCallback(";
const std::string kDeliver = "window.__TRELLUNE_INTERNALS__.deliver([";
const PageDocument kOwner{"main", 1};

std::string header(const SchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  return "<absent>";
}

std::string bodyText(const SchemeResponse& response) { return std::string(response.body.begin(), response.body.end()); }

// A JSON object text of exactly `size` bytes.
std::string objectOfSize(std::size_t size) {
  std::string text = R"({"k":")";
  text += std::string(size - text.size() - 2, 'x');
  text += "\"}";
  return text;
}

CommandInvocation invocation(bool schemeBlocked, std::string command = "plugin:app|version") {
  CommandInvocation inv;
  inv.command = std::move(command);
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
  EXPECT_FALSE(answerByMethod("POST"));
}

TEST(ScriptValue, JsonParseAboveThresholdForObjectsAndArrays) {
  const std::string atLimit = objectOfSize(kJsonParseThreshold);
  const std::string above = objectOfSize(kJsonParseThreshold + 1);
  EXPECT_EQ(scriptValue(atLimit), atLimit);
  EXPECT_EQ(scriptValue(above), "JSON.parse('" + above + "')");
  const std::string longString = "\"" + std::string(kJsonParseThreshold + 10, 'x') + "\"";
  EXPECT_EQ(scriptValue(longString), longString);

  std::string tricky = R"(["it's",")" + std::string(kJsonParseThreshold, 'y') + R"(\"\\"])";
  std::string escaped = R"(["it\'s",")" + std::string(kJsonParseThreshold, 'y') + R"(\\"\\\\"])";
  EXPECT_EQ(scriptValue(tricky), "JSON.parse('" + escaped + "')");
}

TEST(PostedReply, RoutesByKindAndChannelPermission) {
  ChannelDataQueue queue;
  struct Row {
    const char* what;
    CommandInvocation inv;
    CommandReply reply;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"failure goes to the error id", invocation(false), CommandReply::error("bad"), kDeliver + "8, \"bad\"])"},
      {"non-object JSON inline", invocation(false), CommandReply::ok("0.1.0"), kDeliver + "7, \"0.1.0\"])"},
      {"small object on the reply channel is inline", invocation(false), CommandReply::ok(json{{"a", 1}}),
       kRun + "7, {\"a\":1})"},
      {"blocked scheme: bytes as number array", invocation(true), CommandReply::okBytes({1, 2, 255}),
       kDeliver + "7, [1,2,255]])"},
      {"channel allowed: bytes as buffer", invocation(false), CommandReply::okBytes({1, 2}),
       kRun + "7, new Uint8Array([1,2]).buffer)"},
      {"channel fetch never uses a channel", invocation(false, "plugin:__TRELLUNE_CHANNEL__|fetch"),
       CommandReply::okBytes({3}), kDeliver + "7, [3]])"},
  };
  for (const auto& row : rows) EXPECT_EQ(postedReplyScript(row.inv, row.reply, queue, kOwner), row.expected) << row.what;
}

TEST(PostedReply, LargeObjectWhenSchemeBlockedIsEvaluatedNotFetched) {
  ChannelDataQueue queue;
  const std::string big = objectOfSize(20000);
  EXPECT_EQ(postedReplyScript(invocation(true), CommandReply::okJsonText(big), queue, kOwner),
            kDeliver + "7, JSON.parse('" + big + "')])");
  EXPECT_FALSE(queue.take(0, kOwner)) << "nothing should be queued";
}

TEST(ChannelSend, Thresholds) {
  struct Row {
    const char* what;
    CommandReply body;
    bool fetched;
  };
  const std::vector<Row> rows = {
      {"JSON 8191 bytes inline", CommandReply::okJsonText(objectOfSize(8191)), false},
      {"JSON 8192 bytes fetched", CommandReply::okJsonText(objectOfSize(8192)), true},
      {"bytes 1023 inline", CommandReply::okBytes(Bytes(1023, 9)), false},
      {"bytes 1024 fetched", CommandReply::okBytes(Bytes(1024, 9)), true},
  };
  for (const auto& row : rows) {
    ChannelDataQueue queue;
    auto script = channelSendScript(ChannelTarget{5, std::nullopt}, row.body, queue, kOwner);
    const bool fetched = script.find(".invoke(") != std::string::npos;
    EXPECT_EQ(fetched, row.fetched) << row.what;
    auto stored = queue.take(0, kOwner);
    EXPECT_EQ(stored.has_value(), row.fetched) << row.what;
    if (stored) {
      EXPECT_EQ(stored->json, row.body.json) << row.what;
      EXPECT_EQ(stored->bytes, row.body.bytes) << row.what;
    }
  }
}

TEST(ChannelSend, ScriptsForReplyAndIndexedChannels) {
  ChannelDataQueue queue;
  EXPECT_EQ(channelSendScript({5, 3}, CommandReply::ok(json{1}), queue, kOwner), kRun + "5, { message: [1], index: 3 })");
  EXPECT_EQ(channelSendScript({5, 4}, CommandReply::okBytes({7}), queue, kOwner),
            kRun + "5, { message: new Uint8Array([7]).buffer, index: 4 })");

  const std::string fetchStart =
      "window.__TRELLUNE_INTERNALS__.invoke(\"plugin:__TRELLUNE_CHANNEL__|fetch\", null, "
      "{ headers: { \"Trellune-Channel-Id\": ";
  EXPECT_EQ(channelSendScript({5, std::nullopt}, CommandReply::okBytes(Bytes(2000)), queue, kOwner),
            fetchStart + "\"0\" } }).then((response) => { " + kRun + "5, response) }).catch(console.error)");
  EXPECT_EQ(channelSendScript({6, 9}, CommandReply::okBytes(Bytes(2000)), queue, kOwner),
            fetchStart + "\"1\" } }).then((response) => { " + kRun +
                "6, { message: response, index: 9 }) }).catch(console.error)");
}

TEST(ConsoleError, QuotesTheTextAsJson) {
  EXPECT_EQ(consoleErrorScript("bad \"x\"\n"), R"(console.error("bad \"x\"\n"))");
  // A posted "\u00e9" fails to parse with an error that quotes its first byte alone.
  auto parseError = parsePostedMessage("\xC3\xA9", "https://h.example/");
  ASSERT_FALSE(parseError);
  EXPECT_NE(consoleErrorScript(parseError.error()).find("\xEF\xBF\xBD"), std::string::npos) << parseError.error();
  EXPECT_EQ(consoleErrorScript("last read: '\xC3'"), "console.error(\"last read: '\xEF\xBF\xBD'\")");
}

TEST(ChannelDataQueue, OnlyTheOwningDocumentFetchesAndBodiesGoWithTheirDocument) {
  ChannelDataQueue queue;
  const std::uint32_t first = queue.push(CommandReply::okBytes({1}), kOwner);
  const std::uint32_t second = queue.push(CommandReply::okBytes({2}), kOwner);
  const std::uint32_t other = queue.push(CommandReply::okBytes({3}), PageDocument{"other", 1});
  EXPECT_FALSE(queue.take(first, PageDocument{"main", 2})) << "the next document of the web view";
  EXPECT_FALSE(queue.take(first, PageDocument{"other", 1})) << "another web view";
  ASSERT_TRUE(queue.take(first, kOwner)) << "a stranger's attempt must leave the body in place";
  queue.keepOnly("main", 2);  // the web view committed its next document
  EXPECT_FALSE(queue.take(second, kOwner)) << "a body must go with its document";
  EXPECT_TRUE(queue.take(other, PageDocument{"other", 1})) << "other web views keep theirs";
  queue.push(CommandReply::okBytes({4}), PageDocument{"main", 2});
  queue.keepOnly("main", std::nullopt);  // the web view ended
  EXPECT_EQ(queue.size(), 0U);
}

}  // namespace
}  // namespace trellune
