// What a page sends to show a notification: the `options` argument of the
// notify command, checked key by key and filled with its defaults.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace trellune {

struct NotificationAttachment {
  std::string id;
  std::string url;  // an absolute URL
};

// A one-off time: an ISO 8601 date-time with an offset.
struct ScheduleAt {
  std::string date;
  bool repeating = false;
  bool allowWhileIdle = false;
};

// A calendar pattern; each field is 0 to 255 when present.
struct ScheduleInterval {
  std::optional<std::uint8_t> year, month, day, weekday, hour, minute, second;
  bool allowWhileIdle = false;
};

enum class EveryKind { Year, Month, TwoWeeks, Week, Day, Hour, Minute, Second };

struct ScheduleEvery {
  EveryKind interval = EveryKind::Day;
  std::uint8_t count = 0;
  bool allowWhileIdle = false;
};

using NotificationSchedule = std::variant<ScheduleAt, ScheduleInterval, ScheduleEvery>;

struct NotificationRecord {
  std::int32_t id = 0;
  std::optional<std::string> channelId;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<NotificationSchedule> schedule;
  std::optional<std::string> largeBody;
  std::optional<std::string> summary;
  std::optional<std::string> actionTypeId;
  std::optional<std::string> group;
  bool groupSummary = false;
  std::optional<std::string> sound;
  std::vector<std::string> inboxLines;
  std::optional<std::string> icon;
  std::optional<std::string> largeIcon;
  std::optional<std::string> iconColor;
  std::vector<NotificationAttachment> attachments;
  nlohmann::json extra = nlohmann::json::object();
  bool ongoing = false;
  bool autoCancel = false;
  bool silent = false;
};

// Parses a record. Unknown keys are ignored; a present key must have its
// type (null only where the field is optional). An absent `id` is drawn at
// random. The error is the reason alone; the caller names the argument and
// the command around it.
Result<NotificationRecord> parseNotificationRecord(const nlohmann::json& value);

}  // namespace trellune
