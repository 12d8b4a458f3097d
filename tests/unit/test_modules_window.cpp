// The `window`, `webview` and `event` modules against fake hosts: the label
// rule, answers in the page's key order, the maximize toggle, and the event
// commands' argument rules.
#include <gtest/gtest.h>

#include <string>

#include "bridge/runtime.hpp"
#include "modules/event.hpp"
#include "modules/webview.hpp"
#include "modules/window.hpp"
#include "tests/unit/fake_hosts.hpp"
#include "tests/unit/module_harness.hpp"

namespace trellune {
namespace {

using Json = nlohmann::json;

// Runs commands of the window, webview and event modules against one fake host object and compares
// the reply text, or the host state left behind, with what a page should see. SetUp fills the fake
// with two windows, one webview and one monitor, then attaches it to the runtime through which
// call() sends commands. GoogleTest builds a new fixture for every test, so host state and
// listener ids start afresh in each. Within a test they carry over, which the event tests rely on
// when they count evaluated scripts.
class WindowModules : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowState main;
    main.title = "Trellune";
    main.innerSize = {1360, 860};
    main.innerPosition = {10, 20};
    hosts.windows["main"] = main;
    // Gets a title and nothing else, which is enough to tell from a reply which of the two windows
    // a label reached.
    WindowState other;
    other.title = "Other";
    hosts.windows["other"] = other;
    // The one webview sits in the window of the same label; "other" has a window but no webview.
    hosts.views = {{"main", "main"}};
    hosts.bounds["main"] = WebviewBounds{{0, 0}, {1360, 860}};
    // Two sizes are given so they can't be mixed up in a reply: the full screen is 1920x1080, the
    // work area 1920x1040.
    hosts.monitors = {Monitor{"Screen", {1920, 1080}, {0, 0}, {0, 0}, {1920, 1040}, 1.0}};
    // The same fake stands in for both hosts, so window and webview commands see one shared state.
    // Commands need this attached before the first call().
    runtime.attachHosts(hosts, hosts);
  }

  // The reply's JSON text, or "error:<text>".
  std::string call(const Module& module, std::string_view command, const Json& args = Json::object()) {
    const CommandReply reply = testing::callCommand(module, command, args, runtime);
    // A failed reply carries its message as a JSON string, so it is parsed to drop the quotes,
    // while a successful reply stays raw. That is why a title is expected as "\"Trellune\"" with
    // quotes and an error as error:window not found without them.
    return reply.failed() ? "error:" + Json::parse(reply.json).get<std::string>() : reply.json;
  }

  // Declared before the runtime that is attached to it, so it is destroyed after it.
  testing::FakeHosts hosts;
  ShellRuntime runtime{kIdentity};
  Module window = windowModule();
  Module webview = webviewModule();
  Module event = eventModule();
};

// A missing, null or empty label falls back to the invoking window, here "main". An unknown label
// or one of the wrong type is an error and does not fall back.
TEST_F(WindowModules, TheLabelRuleAddressesTheInvokingWindowOrANamedOne) {
  struct Row {
    const char* name;
    Json args;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"label main", {{"label", "main"}}, "\"Trellune\""},
      {"empty label", {{"label", ""}}, "\"Trellune\""},
      {"no label", Json::object(), "\"Trellune\""},
      {"null label", {{"label", nullptr}}, "\"Trellune\""},
      {"another window", {{"label", "other"}}, "\"Other\""},
      {"no such window", {{"label", "nope"}}, "error:window not found"},
      {"label of the wrong type",
       {{"label", 3}},
       "error:invalid args `label` for command `title`: invalid type: integer `3`, expected a string"},
  };
  for (const auto& row : rows) EXPECT_EQ(call(window, "title", row.args), row.expected) << row.name;
}

// Replies are compared as text because nlohmann::json sorts object keys by default: a parsed and
// re-dumped size would read height before width and hide a wrong order.
TEST_F(WindowModules, AnswersKeepThePageKeyOrder) {
  EXPECT_EQ(call(window, "inner_size"), R"({"width":1360,"height":860})");
  EXPECT_EQ(call(window, "inner_position"), R"({"x":10,"y":20})");
  EXPECT_EQ(call(window, "current_monitor"),
            R"({"name":"Screen","size":{"width":1920,"height":1080},"position":{"x":0,"y":0},)"
            R"("workArea":{"position":{"x":0,"y":0},"size":{"width":1920,"height":1040}},"scaleFactor":1.0})");
  // The fixture sets no primary monitor, and the answer to that is null, not an error.
  EXPECT_EQ(call(window, "primary_monitor"), "null");
  // x = 5000 lies to the right of the 1920 wide screen, so no monitor contains the point.
  EXPECT_EQ(call(window, "monitor_from_point", {{"x", 5000}, {"y", 1}}), "null");
  // Windows are listed as bare labels, whereas webviews below are listed as objects that also name
  // their window.
  EXPECT_EQ(call(window, "get_all_windows"), R"(["main","other"])");
  EXPECT_EQ(call(window, "theme"), "\"light\"");
  EXPECT_EQ(call(webview, "get_all_webviews"), R"([{"windowLabel":"main","label":"main"}])");
  EXPECT_EQ(call(webview, "webview_size", {{"label", "main"}}), R"({"width":1360,"height":860})");
  EXPECT_EQ(call(webview, "webview_position", {{"label", "gone"}}), "error:webview not found");
}

// Resizable is the first gate: without it nothing changes. With it, a maximized window is restored
// whatever maximizable says, and a normal window is maximized if maximizable is set.
TEST_F(WindowModules, MaximizeToggleFollowsResizableAndMaximizable) {
  struct Row {
    const char* name;
    bool resizable, maximizable, maximized;
    bool expectedMaximized;
  };
  const std::vector<Row> rows = {
      {"normal window is maximized", true, true, false, true},
      {"maximized window is restored", true, true, true, false},
      {"not maximizable stays normal", true, false, false, false},
      {"not maximizable is still restored", true, false, true, false},
      {"not resizable is left alone", false, true, false, false},
      {"not resizable stays maximized", false, true, true, true},
  };
  for (const auto& row : rows) {
    // A reference into the fake's own entry, so these writes are what the command reads. All three
    // flags are set again per row because the previous toggle may have changed maximized.
    auto& state = hosts.windows["main"];
    state.resizable = row.resizable;
    state.maximizable = row.maximizable;
    state.maximized = row.maximized;
    // The reply is null even for rows where the toggle leaves the window alone, so the effect has
    // to be read from the host state.
    EXPECT_EQ(call(window, "internal_toggle_maximize"), "null") << row.name;
    EXPECT_EQ(hosts.windows["main"].maximized, row.expectedMaximized) << row.name;
  }
  EXPECT_EQ(call(window, "internal_toggle_maximize", {{"label", "nope"}}), "error:window not found");
}

TEST_F(WindowModules, EventCommandsCheckNamesAndTargets) {
  const std::string nameError = "error:only alphanumeric, '-', '/', ':', '_' permitted for event names: ";
  struct Row {
    const char* name;
    std::string command;
    Json args;
    std::string expected;
  };
  // Refused names come back unchanged in the error, including the NUL one. Its std::string takes
  // an explicit length of 3, since a plain literal would end at the "a".
  const std::vector<Row> rows = {
      {"blank in listen",
       "listen",
       {{"event", "a b"}, {"target", {{"kind", "Any"}}}, {"handler", 1}},
       nameError + "a b"},
      {"quote in emit", "emit", {{"event", "x'y"}}, nameError + "x'y"},
      {"script end in emit_to",
       "emit_to",
       {{"event", "</script>"}, {"target", {{"kind", "Any"}}}},
       nameError + "</script>"},
      {"line separator in unlisten", "unlisten", {{"event", "a\u2028b"}, {"eventId", 1}}, nameError + "a\u2028b"},
      {"NUL in emit", "emit", {{"event", std::string("a\0b", 3)}}, nameError + std::string("a\0b", 3)},
      {"unknown target kind",
       "emit_to",
       {{"event", "ok"}, {"target", {{"kind", "Everyone"}}}},
       "error:invalid args `target` for command `emit_to`: unknown variant `Everyone`, expected one of `Any`, "
       "`AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"},
      {"labelled kind without label",
       "emit_to",
       {{"event", "ok"}, {"target", {{"kind", "Window"}}}},
       "error:invalid args `target` for command `emit_to`: missing field `label`"},
      {"allowed characters", "emit", {{"event", "Az09-/:_"}, {"payload", 1}}, "null"},
  };
  for (const auto& row : rows) EXPECT_EQ(call(event, row.command, row.args), row.expected) << row.name;
  // The list gathers scripts over all rows, so it covers the refused listen as well as the last,
  // accepted emit.
  EXPECT_TRUE(hosts.evaluated.empty()) << "nothing reaches a page without listeners";
}

// Ids count up from 0 in order of registration, and one emit gives the page one script naming all
// matching ids.
TEST_F(WindowModules, ListenRegistersAndEmitsReachTheRegisteringPage) {
  EXPECT_EQ(call(event, "listen", {{"event", "ping"}, {"target", {{"kind", "Any"}}}, {"handler", 77}}), "0");
  EXPECT_EQ(
      call(event, "listen", {{"event", "ping"}, {"target", {{"kind", "Window"}, {"label", "other"}}}, {"handler", 78}}),
      "1");
  // Both listen calls evaluated a script of their own; clearing them leaves the emit's script
  // alone in the list.
  ASSERT_EQ(hosts.evaluated.size(), 2U);
  hosts.evaluated.clear();
  call(event, "emit", {{"event", "ping"}, {"payload", {{"text", "</script>\u2028'\"\\"}}}});
  ASSERT_EQ(hosts.evaluated.size(), 1U);
  // Refers to an element of the list, so it must not be used after the next clear().
  const auto& script = hosts.evaluated[0].second;
  EXPECT_NE(script.find("[0,1]"), std::string::npos) << script;
  // The payload is JSON with every non-ASCII character escaped.
  EXPECT_NE(script.find(R"("</script>\u2028'\"\\")"), std::string::npos) << script;
  hosts.evaluated.clear();
  // Listener 0 registered for any target and matches the label "main"; listener 1 registered for
  // the window "other" and does not, so the id list shrinks from [0,1] to [0].
  call(event, "emit_to", {{"event", "ping"}, {"target", {{"kind", "AnyLabel"}, {"label", "main"}}}});
  ASSERT_EQ(hosts.evaluated.size(), 1U);
  EXPECT_NE(hosts.evaluated[0].second.find("[0]"), std::string::npos) << hosts.evaluated[0].second;
  // A new document forgets the page's listeners.
  runtime.forgetPage("main", false);
  hosts.evaluated.clear();
  call(event, "emit", {{"event", "ping"}});
  EXPECT_TRUE(hosts.evaluated.empty());
}

}  // namespace
}  // namespace trellune
