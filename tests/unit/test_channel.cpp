// Shell-side channels: the argument form, numbered messages (small ones
// inline, large ones through the channel-data queue), and the end message
// when the last holder lets go.
#include <gtest/gtest.h>

#include "bridge/channel.hpp"
#include "bridge/runtime.hpp"
#include "tests/unit/fake_hosts.hpp"

namespace trellune {
namespace {

using Json = nlohmann::json;

// A call made by the document `document` of the web view "main".
CommandCall callFrom(ShellRuntime& runtime, std::uint64_t document = 0) {
  // The body is static so that it outlives each call returned from here, even one that keeps only
  // a reference to it.
  static const InvocationBody kBody;
  return CommandCall{"new", kBody, "main", "main", runtime, nullptr, document, "tok"};
}

// The shared start of the expected scripts, cut off right after the token that callFrom() hands
// out. Each check adds the rest: the channel id, the kind, any payload and the message number.
const std::string kDeliver = R"(window.__TRELLUNE_INTERNALS__.deliver(["tok", )";

TEST(BridgeChannel, ArgumentForms) {
  ShellRuntime runtime{kIdentity};
  struct Row {
    Json value;
    std::optional<std::uint32_t> id;
  };
  // An id must fit in 32 bits: 4294967295 is the largest that does, and 4294967296 must be
  // refused, not wrapped round to 0. The prefix is case-sensitive, and trailing text, a sign or a
  // value that is not a string also refuses the argument.
  const std::vector<Row> rows = {
      {"__CHANNEL__:0", 0U},
      {"__CHANNEL__:4294967295", 4294967295U},
      {"__CHANNEL__:4294967296", std::nullopt},
      {"__CHANNEL__:", std::nullopt},
      {"__CHANNEL__:12x", std::nullopt},
      {"__CHANNEL__:-1", std::nullopt},
      {"__channel__:1", std::nullopt},
      {12, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& row : rows) {
    auto channel = BridgeChannel::fromArgument(row.value, callFrom(runtime));
    // Stopping here on a mismatch makes the read of *row.id below valid, since a parsed channel
    // then implies an expected id.
    ASSERT_EQ(channel.ok(), row.id.has_value()) << row.value.dump();
    if (channel) {
      EXPECT_EQ(channel->id(), *row.id) << row.value.dump();
    }
  }
}

TEST(BridgeChannel, MessagesAreNumberedLargeOnesAreFetchedAndTheLastHolderEndsIt) {
  testing::FakeHosts hosts;
  ShellRuntime runtime{kIdentity};
  runtime.attachHosts(hosts, hosts);
  {
    auto channel = BridgeChannel::fromArgument("__CHANNEL__:7", callFrom(runtime));
    ASSERT_TRUE(channel.ok());
    // Copies share one numbering: message 0 leaves through the original, message 1 through the
    // copy, and the end message takes number 2.
    BridgeChannel copy = *channel;
    channel->send(Json{{"n", 1}});
    copy.send(Json(std::string(9000, 'x')));
    ASSERT_EQ(hosts.evaluated.size(), 2U);
    EXPECT_EQ(hosts.evaluated[0].second, kDeliver + R"(7, "message", "json", {"n":1}, 0]))");
    // 9000 bytes of JSON go through the queue and one fetch, still numbered.
    const auto& large = hosts.evaluated[1].second;
    EXPECT_EQ(large, kDeliver + R"(7, "message", "fetch", 0, 1]))") << "the body must not be inline";
    // The order matters: the take with the wrong token must leave the entry queued, because the
    // next line takes the same id 0 with the right one.
    EXPECT_FALSE(runtime.channelData().take(0, PageDocument{"main", 0, "other"})) << "queued for the token alone";
    EXPECT_TRUE(runtime.channelData().take(0, PageDocument{"main", 0, "tok"}));
  }
  ASSERT_EQ(hosts.evaluated.size(), 3U) << "one end message once both copies are gone";
  EXPECT_EQ(hosts.evaluated[2].second, kDeliver + R"(7, "end", 2]))");
  EXPECT_EQ(hosts.evaluated[2].first, "main");
}

TEST(BridgeChannel, MessagesForADocumentThatHasGoneAreDroppedWithOnlyTheWarning) {
  testing::FakeHosts hosts;
  ShellRuntime runtime{kIdentity};
  runtime.attachHosts(hosts, hosts);
  hosts.document = 1;
  {
    auto channel = BridgeChannel::fromArgument("__CHANNEL__:7", callFrom(runtime, 1));
    ASSERT_TRUE(channel.ok());
    hosts.document = 2;  // the page navigated
    channel->send(Json{{"secret", 1}});
    channel->send(Json(std::string(9000, 's')));
  }
  const std::string dropped = R"(window.__TRELLUNE_INTERNALS__.deliver(["", 7]))";
  ASSERT_EQ(hosts.evaluated.size(), 3U);
  for (const auto& [label, script] : hosts.evaluated)
    EXPECT_EQ(script, dropped) << "nothing of the message may reach the next document";
  EXPECT_EQ(runtime.channelData().size(), 0U) << "nothing may be queued for a document that has gone";
}

}  // namespace
}  // namespace trellune
