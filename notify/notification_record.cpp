#include "notify/notification_record.hpp"

#include <glib.h>

#include <array>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

namespace trellune {
namespace {

using Json = nlohmann::json;

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string:
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// Reads the keys of one JSON object; `path` names the object in reasons
// ("" for the record itself, "schedule.at" inside it).
class Fields {
 public:
  Fields(const Json& object, std::string path) : object_(object), path_(std::move(path)) {}

  const Json* find(std::string_view key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }

  std::string where(std::string_view key) const {
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
  }

  Error typeError(std::string_view key, const Json& value, std::string_view expected) const {
    return Error{"invalid type: " + describe(value) + ", expected " + std::string(expected) + " for key `" +
                 where(key) + "`"};
  }

  Error missing(std::string_view key) const { return Error{"missing field `" + where(key) + "`"}; }

  // Absent or null: nullopt.
  Result<std::optional<std::string>> optionalString(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr || value->is_null()) return std::optional<std::string>{};
    if (!value->is_string()) return typeError(key, *value, "a string");
    return std::optional<std::string>{value->get<std::string>()};
  }

  Result<std::string> requiredString(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) return missing(key);
    if (!value->is_string()) return typeError(key, *value, "a string");
    return value->get<std::string>();
  }

  // true or false only; absent gives false.
  Result<bool> flag(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) return false;
    if (!value->is_boolean()) return typeError(key, *value, "a boolean");
    return value->get<bool>();
  }

  // An integer 0 to 255; `value` is known to be present.
  Result<std::uint8_t> byte(std::string_view key, const Json& value) const {
    if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
      if (value.get<std::uint64_t>() <= std::numeric_limits<std::uint8_t>::max())
        return static_cast<std::uint8_t>(value.get<std::uint64_t>());
    }
    return typeError(key, value, "u8");
  }

  Result<std::optional<std::uint8_t>> optionalByte(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr || value->is_null()) return std::optional<std::uint8_t>{};
    auto parsed = byte(key, *value);
    if (!parsed) return Error{parsed.error()};
    return std::optional<std::uint8_t>{*parsed};
  }

  const Json& object() const { return object_; }
  const std::string& path() const { return path_; }

 private:
  const Json& object_;
  std::string path_;
};

// Assigns `result` into `out`, or leaves the error in `failure`.
template <class T, class U>
bool take(Result<T> result, U& out, std::optional<Error>& failure) {
  if (!result) {
    failure = Error{result.error()};
    return false;
  }
  out = std::move(result).value();
  return true;
}

Result<Fields> objectAt(const Fields& parent, std::string_view key, const Json& value, std::string_view what) {
  if (!value.is_object()) return parent.typeError(key, value, what);
  return Fields(value, parent.where(key));
}

struct EveryName {
  std::string_view name;  // lower case
  EveryKind kind;
};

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
  std::optional<Error> failure;
  if (!take(at.requiredString("date"), out.date, failure)) return *failure;
  if (!isOffsetDateTime(out.date))
    return Error{"invalid value: " + describe(at.object()["date"]) + ", expected an ISO 8601 date-time with offset" +
                 " for key `" + at.where("date") + "`"};
  if (!take(at.flag("repeating"), out.repeating, failure)) return *failure;
  if (!take(at.flag("allowWhileIdle"), out.allowWhileIdle, failure)) return *failure;
  return NotificationSchedule{out};
}

Result<NotificationSchedule> parseInterval(const Fields& interval) {
  ScheduleInterval out;
  std::optional<Error> failure;
  const Json* pattern = interval.find("interval");
  if (pattern == nullptr) return interval.missing("interval");
  auto fields = objectAt(interval, "interval", *pattern, "a map");
  if (!fields) return Error{fields.error()};
  const std::pair<std::string_view, std::optional<std::uint8_t>*> parts[] = {
      {"year", &out.year}, {"month", &out.month},   {"day", &out.day},       {"weekday", &out.weekday},
      {"hour", &out.hour}, {"minute", &out.minute}, {"second", &out.second},
  };
  for (const auto& [key, slot] : parts)
    if (!take(fields->optionalByte(key), *slot, failure)) return *failure;
  if (!take(interval.flag("allowWhileIdle"), out.allowWhileIdle, failure)) return *failure;
  return NotificationSchedule{out};
}

Result<NotificationSchedule> parseEvery(const Fields& every) {
  ScheduleEvery out;
  std::optional<Error> failure;
  std::string written;
  if (!take(every.requiredString("interval"), written, failure)) return *failure;
  auto kind = everyKind(written);
  if (!kind) return Error{"unknown every kind '" + written + "'"};
  out.interval = *kind;
  const Json* count = every.find("count");
  if (count == nullptr) return every.missing("count");
  if (!take(every.byte("count", *count), out.count, failure)) return *failure;
  if (!take(every.flag("allowWhileIdle"), out.allowWhileIdle, failure)) return *failure;
  return NotificationSchedule{out};
}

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
    if (shape != nullptr)
      return Error{"a schedule has exactly one of `at`, `interval` and `every`, found `" + std::string(shape->key) +
                   "` and `" + std::string(candidate.key) + "`"};
    shape = &candidate;
  }
  if (shape == nullptr) return Error{"a schedule needs one of `at`, `interval` and `every`"};
  auto inner = objectAt(schedule, shape->key, *schedule.find(shape->key), "a map");
  if (!inner) return Error{inner.error()};
  return shape->parse(*inner);
}

Result<std::int32_t> parseId(const Fields& record) {
  const Json* value = record.find("id");
  if (value == nullptr) return static_cast<std::int32_t>(g_random_int());
  if (value->is_number_integer() && !value->is_number_unsigned()) {
    const auto v = value->get<std::int64_t>();
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(v);
  }
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max())
    return static_cast<std::int32_t>(value->get<std::uint64_t>());
  return record.typeError("id", *value, "i32");
}

Result<std::vector<std::string>> parseLines(const Fields& record) {
  std::vector<std::string> lines;
  const Json* value = record.find("inboxLines");
  if (value == nullptr) return lines;
  if (!value->is_array()) return record.typeError("inboxLines", *value, "a sequence of strings");
  for (const auto& line : *value) {
    if (!line.is_string()) return record.typeError("inboxLines", line, "a string");
    lines.push_back(line.get<std::string>());
  }
  return lines;
}

bool isAbsoluteUrl(const std::string& text) { return g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr); }

Result<std::vector<NotificationAttachment>> parseAttachments(const Fields& record) {
  std::vector<NotificationAttachment> attachments;
  const Json* value = record.find("attachments");
  if (value == nullptr) return attachments;
  if (!value->is_array()) return record.typeError("attachments", *value, "a sequence");
  for (std::size_t i = 0; i < value->size(); ++i) {
    const std::string key = "attachments[" + std::to_string(i) + "]";
    auto fields = objectAt(record, key, (*value)[i], "a map");
    if (!fields) return Error{fields.error()};
    NotificationAttachment attachment;
    std::optional<Error> failure;
    if (!take(fields->requiredString("id"), attachment.id, failure)) return *failure;
    if (!take(fields->requiredString("url"), attachment.url, failure)) return *failure;
    if (!isAbsoluteUrl(attachment.url))
      return Error{"invalid value: " + describe((*value)[i]["url"]) + ", expected an absolute URL for key `" +
                   fields->where("url") + "`"};
    attachments.push_back(std::move(attachment));
  }
  return attachments;
}

}  // namespace

Result<NotificationRecord> parseNotificationRecord(const Json& value) {
  if (!value.is_object()) return Error{"invalid type: " + describe(value) + ", expected a map"};
  const Fields record(value, "");
  NotificationRecord out;
  std::optional<Error> failure;

  if (!take(parseId(record), out.id, failure)) return *failure;

  const std::pair<std::string_view, std::optional<std::string>*> texts[] = {
      {"channelId", &out.channelId}, {"title", &out.title},         {"body", &out.body},
      {"largeBody", &out.largeBody}, {"summary", &out.summary},     {"actionTypeId", &out.actionTypeId},
      {"group", &out.group},         {"sound", &out.sound},         {"icon", &out.icon},
      {"largeIcon", &out.largeIcon}, {"iconColor", &out.iconColor},
  };
  for (const auto& [key, slot] : texts)
    if (!take(record.optionalString(key), *slot, failure)) return *failure;

  const std::pair<std::string_view, bool*> flags[] = {
      {"groupSummary", &out.groupSummary},
      {"ongoing", &out.ongoing},
      {"autoCancel", &out.autoCancel},
      {"silent", &out.silent},
  };
  for (const auto& [key, slot] : flags)
    if (!take(record.flag(key), *slot, failure)) return *failure;

  if (const Json* schedule = record.find("schedule"); schedule != nullptr && !schedule->is_null()) {
    auto fields = objectAt(record, "schedule", *schedule, "a map");
    if (!fields) return Error{fields.error()};
    auto parsed = parseSchedule(*fields);
    if (!parsed) return Error{parsed.error()};
    out.schedule = std::move(parsed).value();
  }

  if (!take(parseLines(record), out.inboxLines, failure)) return *failure;
  if (!take(parseAttachments(record), out.attachments, failure)) return *failure;

  if (const Json* extra = record.find("extra"); extra != nullptr) {
    if (!extra->is_object()) return record.typeError("extra", *extra, "a map");
    out.extra = *extra;
  }
  return out;
}

}  // namespace trellune
