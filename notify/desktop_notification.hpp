// The eight arguments of one `Notify` call to the desktop notification
// service, built from a page's notification record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "notify/notification_record.hpp"

namespace trellune {

struct DesktopNotification {
  std::string appName;
  std::uint32_t replacesId = 0;
  std::string appIcon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::vector<std::pair<std::string, std::string>> hints;  // name, string value
  std::int32_t expireTimeout = -1;                         // the service's default
};

// Only `title`, `body`, `icon` and `sound` of the record reach the desktop.
// `executableName` stands in for the application's name and default icon;
// a record without `title` gets `productName` as its summary.
DesktopNotification buildDesktopNotification(const NotificationRecord& record, std::string_view executableName,
                                             std::string_view productName);

// The file name of the running executable, as UTF-8; `fallback` when the
// path cannot be read or its name is not UTF-8.
std::string executableFileName(std::string_view fallback);

}  // namespace trellune
