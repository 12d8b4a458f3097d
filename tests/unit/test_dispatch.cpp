// Dispatch of invocations: the invoke-key check, the access decision,
// routing to modules, and the channel-data fetch.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "access/access_check.hpp"
#include "bridge/channel_module.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/runtime.hpp"
#include "config/access_grant.hpp"
#include "config/permission_catalogue.hpp"

namespace trellune {
namespace {

using nlohmann::json;

// Page address given to every invocation unless a row replaces it. The rows below show that this
// subdomain is admitted for window "main", while its bare parent domain is not.
const std::string kPage = "https://trellune.webapps.example/app?x=1";

// Runs `dispatch` against a real invoke key, the resolved built-in grant table and a small module
// list. A test builds an invocation, changes the one field it is about, and reads the replies that
// `run` collected together with `dispatched_`.
class DispatchTest : public ::testing::Test {
 protected:
  // A failed ASSERT here also keeps the test body from running, so the tests may dereference
  // `key_` and `table_` without checking them.
  void SetUp() override {
    auto key = InvokeKey::generate();
    ASSERT_TRUE(key) << key.error();
    key_.emplace(std::move(*key));
    auto table = CommandGrantTable::resolve(builtinAccessGrant(), builtinPermissionCatalogue());
    ASSERT_TRUE(table) << table.error();
    table_.emplace(std::move(*table));

    // Each command of this module stands for one way a reply comes about: a fixed value, one made
    // from an argument and the window label, two answers in a row, and a value that cannot be
    // written as JSON.
    Module app;
    app.name = "app";
    app.commands.push_back({"version", syncHandler([](const CommandCall&) { return CommandReply::ok("0.1.0"); })});
    app.commands.push_back({"name", syncHandler([](const CommandCall& call) {
                              auto name = call.arg<std::string>("label");
                              if (!name) return CommandReply(name.failure());
                              return CommandReply::ok(*name + "@" + std::string(call.windowLabel));
                            })});
    // Registered without `syncHandler`, because only a handler that holds the Responder itself can
    // try to answer twice.
    app.commands.push_back({"identifier", [](const CommandCall&, Responder respond) {
                              respond(CommandReply::ok(1));
                              respond(CommandReply::ok(2));  // a second answer is ignored
                            }});
    // The lone byte 0xFF is not UTF-8, so the JSON library throws while writing the string. The
    // matching row in OutcomesByKey expects that exception's text as an error reply, not a lost
    // answer.
    app.commands.push_back({"bundle_type", syncHandler([](const CommandCall&) {
                              return CommandReply::ok(std::string("\xFF"));  // not serialisable
                            })});
    modules_.add(std::move(app));
    modules_.add(channelModule());
  }

  // Makes an invocation that passes the key check and carries an empty argument object, so a test
  // that changes one field knows that field caused the outcome.
  CommandInvocation invocation(std::string command, InvocationBody body = json::object()) const {
    CommandInvocation inv;
    inv.command = std::move(command);
    inv.callback = 1;
    inv.error = 2;
    inv.url = kPage;
    inv.body = std::move(body);
    inv.invokeKey = key_->text();
    return inv;
  }

  // The replies `dispatch` gave, in order.
  std::vector<CommandReply> run(const CommandInvocation& inv, std::string_view window = "main") {
    DispatchContext context{*key_, shared_ ? *shared_ : grantAccess(*table_), modules_, runtime_, window, "main"};
    // The callback writes into this local vector, so a reply is seen only when it is given before
    // `dispatch` returns. A handler that kept its Responder and answered later would write into a
    // vector that no longer exists.
    std::vector<CommandReply> replies;
    dispatched_ = dispatch(inv, context, [&](CommandReply reply) { replies.push_back(std::move(reply)); });
    return replies;
  }

  // Both are optional because they come from factories that can fail, which leaves them empty
  // until SetUp has run.
  std::optional<InvokeKey> key_;
  std::optional<CommandGrantTable> table_;
  ModuleList modules_;
  ShellRuntime runtime_{kIdentity};
  // What the latest `dispatch` returned; the wrong-key test expects false.
  bool dispatched_ = false;
  std::optional<AccessDecider> shared_;  // when set, every run uses this one decider
};

TEST_F(DispatchTest, WrongInvokeKeyIsDroppedWithOneStderrLine) {
  auto inv = invocation("plugin:app|version");
  // As long as the real key, so it is refused for its content and not for its length.
  inv.invokeKey = std::string(key_->text().size(), 'A');
  testing::internal::CaptureStderr();
  auto replies = run(inv);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(replies.empty()) << "a wrong key must get no reply at all";
  EXPECT_FALSE(dispatched_);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("invoke key"), std::string::npos) << err;
  EXPECT_EQ(err.find(key_->text()), std::string::npos) << "stderr must not show the process key";
  EXPECT_EQ(err.find(inv.invokeKey), std::string::npos) << "stderr must not show the sent key";

  // A comparison that stopped at the end of the real key would accept this one.
  inv.invokeKey = key_->text() + "x";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(run(inv).empty()) << "a longer key with the right prefix is wrong too";
  testing::internal::GetCapturedStderr();
}

TEST_F(DispatchTest, OutcomesByKey) {
  struct Row {
    const char* what;
    CommandInvocation inv;
    std::string window;
    CommandReply expected;
  };
  // Changes only the address; key, window and body stay as in an admitted call, so the address
  // alone decides these rows.
  auto fromUrl = [&](std::string key, std::string url) {
    auto inv = invocation(std::move(key));
    inv.url = std::move(url);
    return inv;
  };
  // The texts show the order of the checks. `plugin:window|set_title` gets the ACL text although
  // no module "window" is registered, so access is decided before routing; `plugin:tray|new`
  // passes access and fails only at the module lookup.
  const std::vector<Row> rows = {
      {"admitted command answers", invocation("plugin:app|version"), "main", CommandReply::ok("0.1.0")},
      {"refused command gets the ACL text", invocation("plugin:window|set_title"), "main",
       CommandReply::error("Command plugin:window|set_title not allowed by ACL")},
      {"other window is refused", invocation("plugin:app|version"), "second",
       CommandReply::error("Command plugin:app|version not allowed by ACL")},
      {"bare domain is refused", fromUrl("plugin:app|version", "https://webapps.example/"), "main",
       CommandReply::error("Command plugin:app|version not allowed by ACL")},
      {"admitted but unregistered module", invocation("plugin:tray|new"), "main",
       CommandReply::error("plugin tray not found")},
      {"unprefixed key from a remote page", invocation("greet"), "main",
       CommandReply::error("Command greet not allowed by ACL")},
      {"unprefixed key from local content", fromUrl("greet", "trellune://localhost/"), "main",
       CommandReply::error("Command greet not found")},
      {"argument error reaches the reply", invocation("plugin:app|name", json{{"label", 3}}), "main",
       CommandReply::error("invalid args `label` for command `name`: invalid type: integer `3`, expected a string")},
      {"bytes payload for a keyed argument", invocation("plugin:app|name", Bytes{1}), "main",
       CommandReply::error("invalid args `label` for command `name`: command name expected a value for key label "
                           "but the IPC call used a bytes payload")},
      {"labels reach the handler", invocation("plugin:app|name", json{{"label", "x"}}), "main",
       CommandReply::ok("x@main")},
      {"a handler answers once", invocation("plugin:app|identifier"), "main", CommandReply::ok(1)},
      {"unserialisable result becomes the serializer's error", invocation("plugin:app|bundle_type"), "main",
       CommandReply::error("[json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFF")},
  };
  // A fresh decider for each row, then one decider for all rows, twice over:
  // the rows change address and window between calls, so what it remembers
  // of one document must never answer for another.
  for (const char* pass : {"fresh decider", "one decider, first round", "one decider, second round"}) {
    for (const auto& row : rows) {
      auto replies = run(row.inv, row.window);
      // Fatal, because the next two lines index the first reply.
      ASSERT_EQ(replies.size(), 1U) << pass << ": " << row.what;
      EXPECT_EQ(replies[0].kind, row.expected.kind) << pass << ": " << row.what;
      EXPECT_EQ(replies[0].json, row.expected.json) << pass << ": " << row.what;
    }
    // Filled once, after the first pass, and then kept: the second pass starts with a new decider,
    // and the third meets whatever it remembered from all twelve rows.
    if (!shared_) shared_ = grantAccess(*table_);
  }
}

TEST_F(DispatchTest, ModuleCommandNotFoundUsesTheShortName) {
  // A module without commands: the key passes the access check and finds its module, so the only
  // thing left to fail is the command lookup.
  modules_.add(Module{"window", {}, {}, {}});
  auto replies = run(invocation("plugin:window|inner_size"));
  ASSERT_EQ(replies.size(), 1U);
  EXPECT_EQ(replies[0].json, json("Command inner_size not found").dump());
}

TEST_F(DispatchTest, ChannelFetchIsExemptAndAnswersOnce) {
  // Each of the three entries is filled with a different byte, so handing out the wrong one would
  // show. The other two differ from this one in a single field, the document number or the token.
  const std::uint32_t id =
      runtime_.channelData().push(CommandReply::okBytes(Bytes(2000, 7)), PageDocument{"main", 0, "tok"});
  // Queued for another document of the same web view: never handed out.
  const std::uint32_t gone =
      runtime_.channelData().push(CommandReply::okBytes(Bytes(2000, 8)), PageDocument{"main", 1, "tok"});
  const std::uint32_t otherToken =
      runtime_.channelData().push(CommandReply::okBytes(Bytes(2000, 9)), PageDocument{"main", 0, "other"});
  // Fetches as the document with token "tok"; without a value the channel id header is left out
  // altogether. EXPECT is used because ASSERT cannot stand in a lambda that returns a value, hence
  // the empty reply as a fallback.
  auto fetch = [&](std::optional<std::string> header) {
    auto inv = invocation("plugin:__TRELLUNE_CHANNEL__|fetch", json());
    inv.headers.emplace_back("trellune-document", "tok");
    if (header) inv.headers.emplace_back("trellune-channel-id", *header);
    auto replies = run(inv);
    EXPECT_EQ(replies.size(), 1U);
    return replies.empty() ? CommandReply{} : replies[0];
  };
  auto first = fetch(std::to_string(id));
  EXPECT_EQ(first.kind, CommandReply::Kind::Bytes);
  EXPECT_EQ(first.bytes, Bytes(2000, 7));
  // The first fetch took the entry out, so the same id now finds nothing. An entry of another
  // document gives the same text, which does not reveal that it exists.
  EXPECT_EQ(fetch(std::to_string(id)).json, json("data not found").dump());
  EXPECT_EQ(fetch(std::to_string(gone)).json, json("data not found").dump());
  EXPECT_EQ(fetch(std::to_string(otherToken)).json, json("data not found").dump());
  EXPECT_EQ(fetch(std::nullopt).json, json("missing channel id header").dump());
  // An id that is not a number is answered like a missing header.
  EXPECT_EQ(fetch("abc").json, json("missing channel id header").dump());
}

// The prefix is matched with its case. A key without a bar gives an empty command name, and
// whatever follows a second bar is dropped: "plugin:app|a|b" yields "app" and "a".
TEST(SplitCommandKey, ModuleAndCommandNames) {
  struct Row {
    const char* key;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  const std::vector<Row> rows = {
      {"plugin:app|version", std::pair{"app", "version"}},
      {"plugin:app", std::pair{"app", ""}},
      {"plugin:app|a|b", std::pair{"app", "a"}},
      {"plugin:|x", std::pair{"", "x"}},
      {"greet", std::nullopt},
      {"Plugin:app|version", std::nullopt},
  };
  for (const auto& row : rows) {
    auto name = splitCommandKey(row.key);
    ASSERT_EQ(name.has_value(), row.expected.has_value()) << row.key;
    if (name) {
      EXPECT_EQ(name->module, row.expected->first) << row.key;
      EXPECT_EQ(name->command, row.expected->second) << row.key;
    }
  }
}

}  // namespace
}  // namespace trellune
