// What goes to the desktop for a record, and which bus it goes to.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "notify/bus_address.hpp"
#include "notify/desktop_notification.hpp"
#include "notify/notification_record.hpp"

namespace trellune {
namespace {

using Json = nlohmann::json;
using Hints = std::vector<std::pair<std::string, std::string>>;

// Checks the last steps before a notification leaves the program: the fields built from a page's
// options, the escaping of the body text, and the choice of session bus address. The helper chains
// the parser and the builder with a fixed program name and a fixed fallback title, so the table
// below it can go straight from JSON to the finished notification. The body and address tests call
// their functions directly and share no state with it.
DesktopNotification build(const char* options) {
  auto record = parseNotificationRecord(Json::parse(options));
  // EXPECT and not ASSERT, because the fatal form returns without a value and can't be used in a
  // function that returns one.
  EXPECT_TRUE(record.ok()) << options;
  return buildDesktopNotification(record.value(), "trellune-bin", "Trellune");
}

TEST(DesktopNotification, IsBuiltFromTitleBodyIconAndSoundOnly) {
  struct Case {
    const char* options;
    const char* appIcon;
    const char* summary;
    const char* body;
    Hints hints;
  };
  // Missing and null titles become "Trellune", but an empty title stays empty. The icon follows
  // the same line: missing gives the program name, "" is kept. Setting silent adds no hint and
  // does not remove the one made from sound.
  const Case cases[] = {
      {R"({"title": "Build done", "body": "All green"})", "trellune-bin", "Build done", "All green", {}},
      {R"({})", "trellune-bin", "Trellune", "", {}},
      {R"({"title": null})", "trellune-bin", "Trellune", "", {}},
      {R"({"title": ""})", "trellune-bin", "", "", {}},
      {R"({"icon": "/usr/share/icons/x.png"})", "/usr/share/icons/x.png", "Trellune", "", {}},
      {R"({"icon": "https://example.org/i.png"})", "https://example.org/i.png", "Trellune", "", {}},
      {R"({"icon": ""})", "", "Trellune", "", {}},
      {R"({"sound": "message-new-instant"})", "trellune-bin", "Trellune", "", {{"sound-name", "message-new-instant"}}},
      {R"({"silent": true})", "trellune-bin", "Trellune", "", {}},
      {R"({"silent": true, "sound": "bell"})", "trellune-bin", "Trellune", "", {{"sound-name", "bell"}}},
      // Fields that never reach the desktop.
      {R"({"summary": "not the summary", "largeBody": "x", "largeIcon": "y", "id": 3, "group": "g",
          "schedule": {"every": {"interval": "day", "count": 1}}, "ongoing": true, "extra": {"a": 1}})",
       "trellune-bin",
       "Trellune",
       "",
       {}},
  };
  for (const auto& c : cases) {
    const auto n = build(c.options);
    EXPECT_EQ(n.appName, "trellune-bin") << c.options;
    // Zero asks the desktop for a new notification; the record's own id, 3 in the last row, must
    // not end up here and replace another one.
    EXPECT_EQ(n.replacesId, 0U) << c.options;
    EXPECT_EQ(n.appIcon, c.appIcon) << c.options;
    EXPECT_EQ(n.summary, c.summary) << c.options;
    EXPECT_EQ(n.body, c.body) << c.options;
    EXPECT_TRUE(n.actions.empty()) << c.options;
    EXPECT_EQ(n.hints, c.hints) << c.options;
    // -1 leaves the display time to the notification service.
    EXPECT_EQ(n.expireTimeout, -1) << c.options;
  }
}

// A notice's plain text reaches a service that reads markup as the same
// text, never as markup: a name that holds an entity must not turn into
// the character it names (here U+202E, which shows the name reversed).
TEST(DesktopNotification, PlainBodiesAreEscapedOnlyForAServiceThatReadsMarkup) {
  struct Case {
    const char* plain;
    const char* markup;
  };
  // Text that already looks escaped is escaped again: "&amp;" becomes "&amp;amp;", which a markup
  // reader shows as the original five characters. Non-ASCII characters pass through unchanged.
  const Case cases[] = {
      {"Q&A.txt was saved in /home/me.", "Q&amp;A.txt was saved in /home/me."},
      {"report&#x202E;fdp.exe", "report&amp;#x202E;fdp.exe"},
      {"<b>bold</b> & <i>", "&lt;b&gt;bold&lt;/b&gt; &amp; &lt;i&gt;"},
      {"it's \"quoted\"", "it&#39;s &quot;quoted&quot;"},
      {"report\u202Efdp.exe: the character itself stays", "report\u202Efdp.exe: the character itself stays"},
      {"&amp;", "&amp;amp;"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serviceBody(c.plain, true), c.markup) << c.plain;
    EXPECT_EQ(serviceBody(c.plain, false), c.plain) << "a plain-text service gets the text unchanged";
  }
  // The decision rests on the exact capability "body-markup"; a related one such as
  // "body-hyperlinks" does not count, and an empty list means plain text.
  EXPECT_TRUE(readsBodyMarkup({"actions", "body", "body-markup"}));
  EXPECT_FALSE(readsBodyMarkup({"body", "body-hyperlinks"}));
  EXPECT_FALSE(readsBodyMarkup({}));
}

TEST(DesktopNotification, ExecutableNameIsTheRunningProgramsFileName) {
  // The expected value is this test binary's own file name, so renaming the build target means
  // changing it here too. Getting "fallback" back would mean the lookup failed.
  EXPECT_EQ(executableFileName("fallback"), "test_notification_delivery");
}

// A session variable that is set decides the outcome, even when that means no address. If it is
// unset or not UTF-8, the runtime folder is used, and without that the folder under /run/user
// named by the user id.
TEST(BusAddress, FollowsTheEnvironmentWithoutFallbackForUnusableValues) {
  struct Case {
    const char* name;
    BusEnvironment environment;
    std::optional<std::string> address;  // nullopt: no address at all
  };
  // Each environment lists the session variable, the runtime folder and the user id. In the last
  // row the folder's comma, semicolon and space become %2C, %3B and %20, because the first two are
  // separators in a bus address.
  const Case cases[] = {
      {"the session variable wins", {"unix:path=/tmp/private-bus", "/run/user/5", 5}, "unix:path=/tmp/private-bus"},
      {"any valid address form is kept as written",
       {"unix:abstract=/tmp/dbus-x,guid=0123456789abcdef0123456789abcdef;tcp:host=localhost,port=1", {}, 5},
       "unix:abstract=/tmp/dbus-x,guid=0123456789abcdef0123456789abcdef;tcp:host=localhost,port=1"},
      {"empty is set but unusable: no fallback", {"", "/run/user/5", 5}, std::nullopt},
      {"malformed is set but unusable: no fallback", {"not an address", "/run/user/5", 5}, std::nullopt},
      {"a key without value is malformed", {"unix:path", "/run/user/5", 5}, std::nullopt},
      {"not UTF-8 counts as unset", {"unix:path=/tmp/\xff", "/srv/rt", 5}, "unix:path=/srv/rt/bus"},
      {"unset: the runtime folder", {{}, "/srv/rt", 5}, "unix:path=/srv/rt/bus"},
      {"unset twice: the user's run folder", {{}, {}, 1234}, "unix:path=/run/user/1234/bus"},
      {"root's run folder", {{}, {}, 0}, "unix:path=/run/user/0/bus"},
      {"separators in the folder are escaped", {{}, "/tmp/a,b;c d", 5}, "unix:path=/tmp/a%2Cb%3Bc%20d/bus"},
  };
  for (const auto& c : cases) {
    auto address = sessionBusAddress(c.environment);
    EXPECT_EQ(address.ok(), c.address.has_value()) << c.name << (address ? ": " + *address : "");
    // Both sides must hold a value before either is dereferenced; a mismatch has already been
    // reported by the line above.
    if (address && c.address) {
      EXPECT_EQ(*address, *c.address) << c.name;
    }
  }
}

}  // namespace
}  // namespace trellune
