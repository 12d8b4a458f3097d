// Parsing of the notify command's `options`: every key's type rule, the
// defaults, unknown keys, attachments and the three schedule shapes; and the
// module's answers around it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bridge/runtime.hpp"
#include "config/settings.hpp"
#include "notify/notification_module.hpp"
#include "notify/notification_record.hpp"
#include "tests/unit/module_harness.hpp"

namespace trellune {
namespace {

using Json = nlohmann::json;

// Feeds JSON options to the notification parser and checks what it accepts, the reason it gives
// for a refusal, and the values it stores, then repeats the key cases through the notification
// module. The parser tests are tables of JSON text that need no fixture. The module tests use a
// fixture whose sink collects delivered notifications in a vector, so they can check both the
// reply and whether anything was sent. Refusals are matched by a fragment or a prefix, which
// leaves the rest of the wording free to change.
TEST(NotificationRecord, AcceptsEveryKeyOfItsTypeAndNullWhereOptional) {
  // The two ids are the ends of the signed 32-bit range. The null row covers just the keys that
  // may be null; others, such as id and silent, refuse it.
  const char* accepted[] = {
      R"({})",
      R"({"id": -2147483648})",
      R"({"id": 2147483647})",
      R"({"title": null, "body": null, "channelId": null, "largeBody": null, "summary": null,
          "actionTypeId": null, "group": null, "sound": null, "icon": null, "largeIcon": null,
          "iconColor": null, "schedule": null})",
      R"({"channelId": "c", "title": "t", "body": "b", "largeBody": "l", "summary": "s",
          "actionTypeId": "a", "group": "g", "groupSummary": true, "sound": "bell",
          "inboxLines": ["x", "y"], "icon": "dialog-information", "largeIcon": "i", "iconColor": "#fff",
          "attachments": [{"id": "a1", "url": "https://example.org/a.png", "options": 5}],
          "extra": {"k": [1, null]}, "ongoing": false, "autoCancel": true, "silent": true})",
      // Keys that are not record fields are ignored, whatever they hold.
      R"({"tag": 5, "data": null, "requireInteraction": "yes", "badge": [], "image": {}, "actions": 1,
          "timestamp": "now", "vibrate": [200], "visibility": -1, "number": "n"})",
  };
  for (const char* text : accepted) {
    auto record = parseNotificationRecord(Json::parse(text));
    EXPECT_TRUE(record.ok()) << text << ": " << (record ? "" : record.error().c_str());
  }
}

TEST(NotificationRecord, RefusesWrongTypesWithAReasonNamingTheKey) {
  // Pairs the options with the text the reason must contain. 2147483648 is one past the largest
  // id, and 1e3 is refused although it is a whole number, because the JSON parser reads it as
  // floating point. Errors inside a list name the position too, as in `attachments[0].url`.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"title": 5})", "`title`"},
      {R"({"body": true})", "`body`"},
      {R"({"icon": {}})", "`icon`"},
      {R"({"sound": ["bell"]})", "`sound`"},
      {R"({"silent": null})", "`silent`"},
      {R"({"silent": "true"})", "`silent`"},
      {R"({"ongoing": 1})", "`ongoing`"},
      {R"({"groupSummary": null})", "`groupSummary`"},
      {R"({"autoCancel": null})", "`autoCancel`"},
      {R"({"id": 1.5})", "`id`"},
      {R"({"id": 1e3})", "`id`"},
      {R"({"id": 2147483648})", "`id`"},
      {R"({"id": -2147483649})", "`id`"},
      {R"({"id": "7"})", "`id`"},
      {R"({"id": null})", "`id`"},
      {R"({"inboxLines": null})", "`inboxLines`"},
      {R"({"inboxLines": ["a", 1]})", "`inboxLines`"},
      {R"({"attachments": {}})", "`attachments`"},
      {R"({"attachments": [{"url": "https://example.org/"}]})", "`attachments[0].id`"},
      {R"({"attachments": [{"id": "a"}]})", "`attachments[0].url`"},
      {R"({"attachments": [{"id": "a", "url": "/relative/path.png"}]})", "`attachments[0].url`"},
      {R"({"extra": null})", "`extra`"},
      {R"({"extra": []})", "`extra`"},
      {R"({"schedule": 5})", "`schedule`"},
  };
  for (const auto& [text, key] : refused) {
    auto record = parseNotificationRecord(Json::parse(text));
    // Stops here on an accepted record, since the next line reads its error.
    ASSERT_FALSE(record.ok()) << text << " must be refused";
    EXPECT_TRUE(record.error().contains(key)) << text << ": " << record.error();
  }
  // Options must be an object at the top level; null is not treated as an empty one.
  for (const char* notAnObject : {"null", "[]", "\"text\"", "3"})
    EXPECT_FALSE(parseNotificationRecord(Json::parse(notAnObject)).ok()) << notAnObject;
}

TEST(NotificationRecord, FillsDefaultsAndKeepsGivenValues) {
  auto record = parseNotificationRecord(Json::parse(R"({"id": -7, "title": "", "inboxLines": ["a"]})"));
  ASSERT_TRUE(record.ok()) << record.error();
  EXPECT_EQ(record->id, -7);
  // An empty title is a given value and differs from an absent one, which the body below shows as
  // no value.
  EXPECT_EQ(record->title, std::optional<std::string>(""));
  EXPECT_FALSE(record->body.has_value());
  EXPECT_FALSE(record->silent);
  EXPECT_FALSE(record->groupSummary);
  EXPECT_EQ(record->inboxLines, std::vector<std::string>{"a"});
  EXPECT_TRUE(record->attachments.empty());
  // Without the key, extra is an empty object and not null.
  EXPECT_EQ(record->extra, Json::object());

  // A missing id is drawn at random: forty records do not all share one.
  auto first = parseNotificationRecord(Json::object());
  ASSERT_TRUE(first.ok());
  bool differs = false;
  // Compares up to forty further draws with the first and stops at the first difference. A single
  // repeated id is legal, so testing just one pair could fail by chance.
  for (int i = 0; i < 40 && !differs; ++i) differs = parseNotificationRecord(Json::object())->id != first->id;
  EXPECT_TRUE(differs) << "absent ids must be random";
}

// A schedule must hold exactly one of at, interval and every. Errors give the full path of the bad
// key, so a nested failure can be told from one higher up.
TEST(NotificationRecord, ParsesTheThreeScheduleShapes) {
  struct Case {
    const char* schedule;
    bool accepted;
    // Left empty in accepted rows, where it is not read.
    const char* reasonPart;
  };
  // Dates need a zone: "Z" and "+02:00" pass, the same time without either is refused. Counts of 0
  // and 255 pass and 256 does not. Kind names ignore case, so "TWOWEEKS" equals "twoWeeks". Null
  // is fine for a field inside interval, as with day, but not for repeating.
  const Case cases[] = {
      {R"({"at": {"date": "2026-12-14T10:00:00.000Z"}})", true, ""},
      {R"({"at": {"date": "2026-12-14T10:00:00+02:00", "repeating": true, "allowWhileIdle": true}})", true, ""},
      {R"({"at": {"date": "2026-12-14T10:00:00"}})", false, "`schedule.at.date`"},
      {R"({"at": {"date": "tomorrow"}})", false, "`schedule.at.date`"},
      {R"({"at": {}})", false, "`schedule.at.date`"},
      {R"({"at": {"date": "2026-12-14T10:00:00Z", "repeating": null}})", false, "`schedule.at.repeating`"},
      {R"({"interval": {"interval": {"hour": 9, "minute": 0, "day": null}}})", true, ""},
      {R"({"interval": {"interval": {}, "allowWhileIdle": false}})", true, ""},
      {R"({"interval": {"interval": {"hour": 256}}})", false, "`schedule.interval.interval.hour`"},
      {R"({"interval": {"interval": {"second": -1}}})", false, "`schedule.interval.interval.second`"},
      {R"({"interval": {}})", false, "`schedule.interval.interval`"},
      {R"({"every": {"interval": "twoWeeks", "count": 3}})", true, ""},
      {R"({"every": {"interval": "TWOWEEKS", "count": 255, "allowWhileIdle": true}})", true, ""},
      {R"({"every": {"interval": "Minute", "count": 0}})", true, ""},
      {R"({"every": {"interval": "fortnight", "count": 1}})", false, "unknown every kind 'fortnight'"},
      {R"({"every": {"interval": "Decade", "count": 1}})", false, "unknown every kind 'Decade'"},
      {R"({"every": {"interval": "day"}})", false, "`schedule.every.count`"},
      {R"({"every": {"interval": "day", "count": 256}})", false, "`schedule.every.count`"},
      {R"({"every": {"count": 1}})", false, "`schedule.every.interval`"},
      {R"({"at": {"date": "2026-12-14T10:00:00Z"}, "every": {"interval": "day", "count": 1}})", false, "exactly one"},
      {R"({})", false, "one of"},
      {R"({"every": 5})", false, "`schedule.every`"},
      // Keys outside the shapes are ignored.
      {R"({"at": {"date": "2026-12-14T10:00:00Z", "note": 1}, "kind": "x"})", true, ""},
  };
  for (const auto& c : cases) {
    Json options = {{"schedule", Json::parse(c.schedule)}};
    auto record = parseNotificationRecord(options);
    EXPECT_EQ(record.ok(), c.accepted) << c.schedule << ": " << (record ? "" : record.error().c_str());
    // The reason is read just for a row that was meant to be refused and was; any other mismatch
    // is already reported above.
    if (!c.accepted && !record.ok()) {
      EXPECT_TRUE(record.error().contains(c.reasonPart)) << c.schedule << ": " << record.error();
    }
  }
  auto every = parseNotificationRecord(Json::parse(R"({"schedule": {"every": {"interval": "TwoWeeks", "count": 2}}})"));
  ASSERT_TRUE(every.ok());
  ASSERT_TRUE(every->schedule.has_value());
  // std::get throws if the variant holds another shape, so a wrong choice fails the test here.
  const auto& shape = std::get<ScheduleEvery>(*every->schedule);
  EXPECT_EQ(shape.interval, EveryKind::TwoWeeks);
  EXPECT_EQ(shape.count, 2);
}

// The module around the parser: the bridge's invalid-arguments text names
// `options` and `notify`, and an accepted record reaches the sink once.
class NotificationModuleTest : public ::testing::Test {
 protected:
  // Sends one command through the harness to this fixture's module and returns the whole reply, so
  // tests can look at its kind as well as its text.
  CommandReply call(std::string_view command, const Json& body) {
    return testing::callCommand(module_, command, body, runtime_);
  }

  // Declared before the module because the module's sink writes into it; members are destroyed in
  // reverse order, so the vector outlives the sink.
  std::vector<DesktopNotification> sent_;
  // The sink captures the fixture by pointer and appends one entry per delivery, which lets the
  // tests count deliveries.
  Module module_ = notificationModule([this](DesktopNotification n) { sent_.push_back(std::move(n)); });
  ShellRuntime runtime_{kIdentity};
};

TEST_F(NotificationModuleTest, HandlesExactlyItsThreeCommands) {
  EXPECT_EQ(module_.name, "notification");
  ASSERT_TRUE(module_.checkTable());
  ASSERT_EQ(module_.commands.size(), 3U);
  // The two permission commands answer in different forms, a JSON string and a JSON boolean, and
  // an unexpected argument does not turn the first into an error.
  EXPECT_EQ(call("request_permission", {{"ignored", 1}}).json, "\"granted\"");
  EXPECT_EQ(call("is_permission_granted", Json::object()).json, "true");
  for (const char* other : {"cancel", "show", "batch", "register_listener", "permission_state", "get_pending"})
    EXPECT_EQ(module_.find(other), nullptr) << other << " is left to the not-found reply";
}

TEST_F(NotificationModuleTest, NotifyAnswersNullAndDeliversOnce) {
  auto reply = call("notify", {{"options", {{"title", "Build done"}, {"body", "All green"}}}});
  // The kind is checked along with the text, so a failure that happened to carry "null" would not
  // pass.
  EXPECT_EQ(reply.kind, CommandReply::Kind::Json);
  EXPECT_EQ(reply.json, "null");
  // Must hold before sent_[0] is read, and shows that one notify makes one delivery.
  ASSERT_EQ(sent_.size(), 1U);
  EXPECT_EQ(sent_[0].summary, "Build done");
  EXPECT_EQ(sent_[0].body, "All green");
}

TEST_F(NotificationModuleTest, BadOptionsGiveTheInvalidArgumentsTextAndDeliverNothing) {
  // A missing options key and a null one are separate cases with different texts. The last row
  // shows that a parser reason from deep inside a schedule still gets the bridge's `options` and
  // `notify` prefix.
  const std::pair<Json, std::string> rows[] = {
      {Json::object(), "invalid args `options` for command `notify`: command notify missing required key options"},
      {{{"options", {{"title", 5}}}}, "invalid args `options` for command `notify`: invalid type: integer `5`"},
      {{{"options", nullptr}}, "invalid args `options` for command `notify`: invalid type: null"},
      {{{"options", {{"schedule", {{"every", {{"interval", "often"}, {"count", 1}}}}}}}},
       "invalid args `options` for command `notify`: unknown every kind 'often'"},
  };
  for (const auto& [body, prefix] : rows) {
    auto reply = call("notify", body);
    ASSERT_TRUE(reply.failed()) << body.dump();
    // The error travels as a JSON string, so it is parsed to remove the quotes before the
    // comparison.
    const auto text = Json::parse(reply.json).get<std::string>();
    // rfind with position 0 can match at the start alone, which makes it a prefix test; what
    // follows, such as the expected type, is not checked.
    EXPECT_EQ(text.rfind(prefix, 0), 0U) << body.dump() << " gave " << text;
  }
  // Checked after the loop, so one delivery from any of the four rows fails the test.
  EXPECT_TRUE(sent_.empty());
}

TEST_F(NotificationModuleTest, ScriptAsksForThePermissionAtStart) {
  EXPECT_EQ(module_.script.find("@@"), std::string::npos);
  // Looks for the command's name in the script text; the script itself is not run here.
  EXPECT_NE(module_.script.find("plugin:notification|is_permission_granted"), std::string::npos);
}

}  // namespace
}  // namespace trellune
