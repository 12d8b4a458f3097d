/*
 * Turns the JSON a page sends into a typed notification record, or into a single error saying what
 * was wrong. Keys are checked in a fixed order and the first bad one ends the parse, so a partly
 * filled record never gets out. Helpers read the id, inbox lines, attachments and schedule, and
 * the schedule is passed on to one of three parsers according to its key. Each nested object gets
 * a Fields reader of its own that carries its path, so an error deep inside can still name the
 * full key.
 */
#include "notify/notification_record.hpp"

#include <glib.h>

#include <array>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include "bridge/json_fields.hpp"

namespace trellune {
namespace {

using Json = nlohmann::json;

// "invalid type: integer `5`, expected a string for key `schedule.at.date`".
Error refusal(const std::string& where, const Json& value, std::string_view expected) {
  return Error{invalidTypeText(value, expected) + " for key `" + where + "`"};
}

// Reads the keys of one JSON object; the record itself has the path "".
using Fields = JsonFields;

struct EveryName {
  std::string_view name;  // lower case
  EveryKind kind;
};

// The size must equal the number of entries: a spare slot would have an empty name, which an empty
// string from the page would then match.
constexpr std::array<EveryName, 8> kEveryNames = {{
    {"year", EveryKind::Year},
    {"month", EveryKind::Month},
    {"twoweeks", EveryKind::TwoWeeks},
    {"week", EveryKind::Week},
    {"day", EveryKind::Day},
    {"hour", EveryKind::Hour},
    {"minute", EveryKind::Minute},
    {"second", EveryKind::Second},
}};

// Folds case in ASCII only, whatever the locale: "TwoWeeks" becomes "twoweeks" and matches, while
// "two weeks" gives nothing.
std::optional<EveryKind> everyKind(const std::string& written) {
  std::string lower;
  for (const char c : written) lower += static_cast<char>(g_ascii_tolower(c));
  for (const auto& entry : kEveryNames)
    if (entry.name == lower) return entry.kind;
  return std::nullopt;
}

bool isOffsetDateTime(const std::string& text) {
  // Without a default zone, a date-time that carries no offset is refused.
  std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> parsed(g_date_time_new_from_iso8601(text.c_str(), nullptr),
                                                                  &g_date_time_unref);
  return parsed != nullptr;
}

Result<NotificationSchedule> parseAt(const Fields& at) {
  ScheduleAt out;
  TRELLUNE_TRY(out.date, at.required<std::string>("date"));
  // The text is only checked; the record keeps it as written. "2030-01-02T09:00:00Z" passes, and
  // the same text without the Z is refused. The error text may index "date" because the required
  // read above has already found it.
  if (!isOffsetDateTime(out.date))
    return Error{"invalid value: " + describeJsonType(at.json()["date"]) +
                 ", expected an ISO 8601 date-time with offset" + " for key `" + at.where("date") + "`"};
  TRELLUNE_TRY(out.repeating, at.orDefault("repeating", false));
  TRELLUNE_TRY(out.allowWhileIdle, at.orDefault("allowWhileIdle", false));
  return NotificationSchedule{out};
}

// The pattern sits one level down under a second "interval" key, while allowWhileIdle stays beside
// it: {"interval": {"hour": 9}, "allowWhileIdle": true} sets hour to 9 and leaves the other parts
// unset.
Result<NotificationSchedule> parseInterval(const Fields& interval) {
  ScheduleInterval out;
  const Json* pattern = interval.find("interval");
  if (pattern == nullptr) return interval.missing("interval");
  TRELLUNE_TRY(auto fields, interval.object("interval", *pattern, "a map"));
  const std::pair<std::string_view, std::optional<std::uint8_t>*> parts[] = {
      {"year", &out.year}, {"month", &out.month},   {"day", &out.day},       {"weekday", &out.weekday},
      {"hour", &out.hour}, {"minute", &out.minute}, {"second", &out.second},
  };
  for (const auto& [key, slot] : parts) {
    TRELLUNE_TRY(*slot, fields.optional<std::uint8_t>(key));
  }
  TRELLUNE_TRY(out.allowWhileIdle, interval.orDefault("allowWhileIdle", false));
  return NotificationSchedule{out};
}

Result<NotificationSchedule> parseEvery(const Fields& every) {
  ScheduleEvery out;
  TRELLUNE_TRY(auto written, every.required<std::string>("interval"));
  auto kind = everyKind(written);
  // Quotes the page's own spelling, not the lowered one.
  if (!kind) return Error{"unknown every kind '" + written + "'"};
  out.interval = *kind;
  TRELLUNE_TRY(out.count, every.required<std::uint8_t>("count"));
  TRELLUNE_TRY(out.allowWhileIdle, every.orDefault("allowWhileIdle", false));
  return NotificationSchedule{out};
}

// A schedule key and the parser for the object found under it; the parser never sees the schedule
// around that object.
struct ScheduleShape {
  std::string_view key;
  Result<NotificationSchedule> (*parse)(const Fields&);
};

constexpr std::array<ScheduleShape, 3> kScheduleShapes = {{
    {"at", parseAt},
    {"interval", parseInterval},
    {"every", parseEvery},
}};

// Exactly one of the three shape keys; other keys are ignored.
Result<NotificationSchedule> parseSchedule(const Fields& schedule) {
  const ScheduleShape* shape = nullptr;
  for (const auto& candidate : kScheduleShapes) {
    if (schedule.find(candidate.key) == nullptr) continue;
    // Goes on through the table after a match, so that a second shape is refused rather than
    // ignored. With both "every" and "at" present the error names `at` first, in table order, not
    // the page's.
    if (shape != nullptr)
      return Error{"a schedule has exactly one of `at`, `interval` and `every`, found `" + std::string(shape->key) +
                   "` and `" + std::string(candidate.key) + "`"};
    shape = &candidate;
  }
  if (shape == nullptr) return Error{"a schedule needs one of `at`, `interval` and `every`"};
  TRELLUNE_TRY(auto inner, schedule.object(shape->key, *schedule.find(shape->key), "a map"));
  return shape->parse(inner);
}

// A drawn id covers all 32 bits, so it can be negative: 4294967295 becomes -1. Nothing checks it
// against ids already in use.
Result<std::int32_t> parseId(const Fields& record) {
  const Json* value = record.find("id");
  if (value == nullptr) return static_cast<std::int32_t>(g_random_int());
  return record.as<std::int32_t>("id", *value);
}

Result<std::vector<std::string>> parseLines(const Fields& record) {
  std::vector<std::string> lines;
  const Json* value = record.find("inboxLines");
  if (value == nullptr) return lines;
  if (!value->is_array()) return record.refuse("inboxLines", *value, "a sequence of strings");
  for (const auto& line : *value) {
    // One bad line refuses the whole record; the error names "inboxLines" without the line's
    // index.
    if (!line.is_string()) return record.refuse("inboxLines", line, "a string");
    lines.push_back(line.get<std::string>());
  }
  return lines;
}

bool isAbsoluteUrl(const std::string& text) { return g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr); }

Result<std::vector<NotificationAttachment>> parseAttachments(const Fields& record) {
  std::vector<NotificationAttachment> attachments;
  const Json* value = record.find("attachments");
  if (value == nullptr) return attachments;
  if (!value->is_array()) return record.refuse("attachments", *value, "a sequence");
  for (std::size_t i = 0; i < value->size(); ++i) {
    // The index becomes part of the path, so an error in the second attachment points at
    // "attachments[1]".
    const std::string key = "attachments[" + std::to_string(i) + "]";
    TRELLUNE_TRY(auto fields, record.object(key, (*value)[i], "a map"));
    NotificationAttachment attachment;
    TRELLUNE_TRY(attachment.id, fields.required<std::string>("id"));
    TRELLUNE_TRY(attachment.url, fields.required<std::string>("url"));
    if (!isAbsoluteUrl(attachment.url))
      return Error{"invalid value: " + describeJsonType((*value)[i]["url"]) + ", expected an absolute URL for key `" +
                   fields.where("url") + "`"};
    attachments.push_back(std::move(attachment));
  }
  return attachments;
}

}  // namespace

Result<NotificationRecord> parseNotificationRecord(const Json& value) {
  if (!value.is_object()) return Error{invalidTypeText(value, "a map")};
  const Fields record(value, "", refusal);
  NotificationRecord out;

  TRELLUNE_TRY(out.id, parseId(record));

  // The slots point into `out`, which must stay where it is until the loop has filled them. A new
  // text field needs its row here, or it stays empty whatever the page sends.
  const std::pair<std::string_view, std::optional<std::string>*> texts[] = {
      {"channelId", &out.channelId}, {"title", &out.title},         {"body", &out.body},
      {"largeBody", &out.largeBody}, {"summary", &out.summary},     {"actionTypeId", &out.actionTypeId},
      {"group", &out.group},         {"sound", &out.sound},         {"icon", &out.icon},
      {"largeIcon", &out.largeIcon}, {"iconColor", &out.iconColor},
  };
  for (const auto& [key, slot] : texts) {
    TRELLUNE_TRY(*slot, record.optional<std::string>(key));
  }

  const std::pair<std::string_view, bool*> flags[] = {
      {"groupSummary", &out.groupSummary},
      {"ongoing", &out.ongoing},
      {"autoCancel", &out.autoCancel},
      {"silent", &out.silent},
  };
  for (const auto& [key, slot] : flags) {
    TRELLUNE_TRY(*slot, record.orDefault(key, false));
  }

  // An explicit null counts as no schedule, the same as an absent key.
  if (const Json* schedule = record.find("schedule"); schedule != nullptr && !schedule->is_null()) {
    TRELLUNE_TRY(auto fields, record.object("schedule", *schedule, "a map"));
    TRELLUNE_TRY(out.schedule, parseSchedule(fields));
  }

  TRELLUNE_TRY(out.inboxLines, parseLines(record));
  TRELLUNE_TRY(out.attachments, parseAttachments(record));

  // Unlike "schedule", a null here is refused, since it is not an object; an absent key leaves the
  // default empty object. The contents are copied unchecked.
  if (const Json* extra = record.find("extra"); extra != nullptr) {
    if (!extra->is_object()) return record.refuse("extra", *extra, "a map");
    out.extra = *extra;
  }
  return out;
}

}  // namespace trellune
