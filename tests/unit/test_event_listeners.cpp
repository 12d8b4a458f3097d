/*
 * Checks how page listeners are kept and matched, which event names are admitted, and what script
 * carries an event to a page. A listener has two separate ties: its target says which events it
 * hears, and the web view and document token that registered it decide how long it lives. The
 * table is asked by event name and window label; leaving a document parks its listeners, and
 * ending the web view removes them. Names and payloads end up inside script text, so the last
 * tests compare the escaped output exactly.
 */
#include <gtest/gtest.h>

#include "bridge/event_bus.hpp"
#include "bridge/event_listeners.hpp"
#include "bridge/reply.hpp"

using namespace trellune;

TEST(EventListenerTable, AWindowEventReachesTheListenersWhoseTargetNamesTheWindow) {
  struct Row {
    const char* name;
    EventTarget target;
    bool reaches;
  };
  // Any kind that carries a label reaches the window when the label is equal, case included. "Any"
  // needs no label, and "App" does not stand for a window.
  const std::vector<Row> rows{
      {"any target", {"Any", ""}, true},
      {"any target labelled main", {"AnyLabel", "main"}, true},
      {"the window main", {"Window", "main"}, true},
      {"the web view main", {"Webview", "main"}, true},
      {"the web view window main", {"WebviewWindow", "main"}, true},
      {"another label", {"Window", "other"}, false},
      {"label differing in case", {"AnyLabel", "Main"}, false},
      {"the application", {"App", ""}, false},
  };
  for (const auto& row : rows) {
    EventListenerTable table;
    table.add({7, "trellune://close-requested", row.target, "main", 42});
    EXPECT_EQ(table.listensOnWindow("trellune://close-requested", "main"), row.reaches) << row.name;
    EXPECT_FALSE(table.listensOnWindow("trellune://resize", "main")) << row.name << ": another event";
  }
}

TEST(EventListenerTable, AnUnlistenedListenerNoLongerCounts) {
  EventListenerTable table;
  table.add({1, "trellune://close-requested", {"Window", "main"}, "main", 10});
  table.add({2, "trellune://close-requested", {"Window", "main"}, "main", 11});
  // Removal needs the event name and the id to agree; listener 2 has the same name and target and
  // must stay.
  table.remove("trellune://close-requested", 1);
  auto left = table.forWindow("trellune://close-requested", "main");
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(left[0].id, 2U);
  table.remove("trellune://resize", 2);  // the name must match too
  EXPECT_TRUE(table.listensOnWindow("trellune://close-requested", "main"));
  table.remove("trellune://close-requested", 2);
  EXPECT_FALSE(table.listensOnWindow("trellune://close-requested", "main"));
}

// "Any" matches from either side, and "AnyLabel" matches a labelled kind with the same label.
// "WebviewWindow" matches both "Window" and "Webview", but those two do not match each other, even
// with equal labels.
TEST(EventTargets, WhichListenersAnEmittedTargetReaches) {
  struct Row {
    EventTarget listener;
    EventTarget sent;
    bool reaches;
  };
  const EventTarget any{"Any", ""}, app{"App", ""};
  const std::vector<Row> rows{
      {any, {"Window", "main"}, true},
      {{"Window", "main"}, any, true},
      {app, app, true},
      {app, {"Window", "main"}, false},
      {{"Window", "main"}, app, false},
      {{"AnyLabel", "main"}, {"Window", "main"}, true},
      {{"Window", "main"}, {"AnyLabel", "main"}, true},
      {{"Window", "main"}, {"Webview", "main"}, false},
      {{"Webview", "main"}, {"WebviewWindow", "main"}, true},
      {{"WebviewWindow", "main"}, {"Window", "main"}, true},
      {{"Window", "main"}, {"Window", "other"}, false},
      {{"AnyLabel", "main"}, {"AnyLabel", "Main"}, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(targetMatches(row.listener, row.sent), row.reaches)
        << row.listener.kind << "(" << row.listener.label << ") hears " << row.sent.kind << "(" << row.sent.label
        << ")";
}

// Both listeners target the window "main", but the second was registered by the web view "second".
// Removal goes by who registered, not by the target, so that one stays.
TEST(EventListenerTable, ANewDocumentForgetsOnlyItsOwnListeners) {
  EventListenerTable table;
  table.add({1, "trellune://close-requested", {"Window", "main"}, "main", 10});
  table.add({2, "trellune://close-requested", {"Window", "main"}, "second", 11});
  table.removeWebview("main");
  auto left = table.forWindow("trellune://close-requested", "main");
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(left[0].webviewLabel, "second");
}

// A document that goes has its listeners set aside: they count for nothing
// until the page cache brings that document (its token) back.
TEST(EventListenerTable, ListenersOfADocumentThatWentComeBackWithItsToken) {
  EventListenerTable table;
  const std::string close = "trellune://close-requested";
  table.add({1, close, {"Window", "main"}, "main", 10, "tok-a"});
  table.add({2, close, {"Window", "main"}, "second", 11, "tok-s"});
  table.parkWebview("main");  // the next document commits
  ASSERT_EQ(table.forWindow(close, "main").size(), 1U) << "only the other web view's listener hears";
  // The second document's listener is parked in its turn by the next line, so "main" then has two
  // sets aside, under "tok-a" and "tok-b".
  table.add({3, close, {"Window", "main"}, "main", 12, "tok-b"});
  table.parkWebview("main");  // back to the first document
  table.resume("main", "tok-x");
  // The one page counted is that of "second"; an unknown token must not bring back either parked
  // set.
  EXPECT_EQ(table.idsByPage(close, [](const EventListener&) { return true; }).size(), 1U) << "an unknown token";
  table.resume("main", "tok-a");
  const auto byPage = table.idsByPage(close, [](const EventListener&) { return true; });
  // One page is "second" and the other is "main" with its first document. Listener 3 stays aside,
  // because its token was not the one resumed.
  ASSERT_EQ(byPage.size(), 2U);
  EXPECT_EQ(byPage.at(ListeningPage{"main", "tok-a"}), std::vector<std::uint32_t>{1});
  // At this point listener 1 is active and listener 3 is parked. Both have to go, so resuming
  // "tok-b" afterwards brings nothing back.
  table.removeWebview("main");  // the web view ends: aside or not, they go
  table.resume("main", "tok-b");
  EXPECT_EQ(table.idsByPage(close, [](const EventListener&) { return true; }).size(), 1U);
}

TEST(EventNames, LettersAndDigitsOfAnyScriptAndFourMarksAreAdmitted) {
  struct Row {
    const char* what;
    std::string name;
    bool admitted;
  };
  // A name is judged character by character, so the empty one passes with nothing to refuse. A
  // precomposed "é" is a letter, while "e" with a combining accent fails on the mark. The NUL row
  // gives its length, as the literal would otherwise end after "a".
  const std::vector<Row> rows{
      {"ASCII with the four marks", "app:state/changed_now-1", true},
      {"Latin letters with accents", "\u00e9v\u00e9nement", true},
      {"Japanese", "\u65e5\u672c", true},
      {"Arabic-Indic digits", "\u0661\u0662\u0663", true},
      {"Greek and Cyrillic", "\u03b1\u0431", true},
      {"empty", "", true},
      {"space", "a b", false},
      {"no-break space", "a\u00a0b", false},
      {"dot", "a.b", false},
      {"quote", "it's", false},
      {"emoji", "\U0001F600", false},
      {"combining mark after a letter", "e\u0301", false},
      {"line separator", "a\u2028b", false},
      {"invalid UTF-8", "\xC3\x28", false},
      {"truncated UTF-8", "\xE6\x97", false},
      {"NUL", std::string("a\0b", 3), false},
  };
  for (const auto& row : rows) {
    const auto checked = checkEventName(row.name);
    EXPECT_EQ(checked.ok(), row.admitted) << row.what;
    if (!checked) {
      EXPECT_EQ(checked.errorKind(), ErrorKind::Invalid) << row.what;
      EXPECT_TRUE(checked.error().startsWith("only alphanumeric, '-', '/', ':', '_' permitted for event names: "))
          << checked.error();
      // Writing JSON throws on invalid UTF-8. The error text quotes the refused name, so broken
      // bytes in it must have been replaced before it can travel as a reply.
      EXPECT_NO_THROW((void)nlohmann::json(std::string_view(checked.error())).dump())
          << row.what << ": the text must be valid UTF-8";
    }
  }
}

TEST(EventNames, ScriptsCarryPayloadMembersInTheirOrderAndNamesEscaped) {
  // The ordered type keeps "width" before "height"; the plain json type would sort the members by
  // name and swap them.
  const nlohmann::ordered_json payload{{"width", 800}, {"height", 600}};
  const std::string script = emitScript("tok", "\u00e9v\u00e9nement", payload, {3, 4});
  EXPECT_EQ(script, R"(window.__TRELLUNE_INTERNALS__.deliver(["tok", 3, "event", "json", {"width":800,"height":600}, )"
                    R"("\u00e9v\u00e9nement", [3,4]]))");
  EXPECT_EQ(listenScript("tok", "e", 3, EventTarget{"Window", "main"}, 9),
            R"(window.__TRELLUNE_INTERNALS__.deliver(["tok", 3, "listen", "e", {"kind":"Window","label":"main"}, 9]))");
  // A large payload travels as text, parsed by the page once the token matched.
  const nlohmann::ordered_json large{{"data", std::string(kJsonParseThreshold, 'x')}};
  EXPECT_NE(emitScript("tok", "e", large, {3}).find(R"("event", "text", "{\"data\":\"xxx)"), std::string::npos);
  EXPECT_NE(script.find(R"({"width":800,"height":600})"), std::string::npos) << script;
  EXPECT_NE(script.find(R"("\u00e9v\u00e9nement")"), std::string::npos)
      << "non-ASCII names are written escaped: " << script;
}
