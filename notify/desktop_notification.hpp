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
  // The body is plain text (a notice of the shell's own): it is escaped for
  // a service that reads bodies as markup. A page's body goes as it is.
  bool plainBody = false;
};

// Whether a service that answers `capabilities` to GetCapabilities reads
// notification bodies as markup ("body-markup").
bool readsBodyMarkup(const std::vector<std::string>& capabilities);

// The body to send for the plain text `plain`: for a service that reads
// markup, with &, <, >, ' and " written as entities, so that it shows the
// text as it is; unchanged for one that shows plain text.
std::string serviceBody(std::string_view plain, bool readsMarkup);

// Only `title`, `body`, `icon` and `sound` of the record reach the desktop.
// `executableName` stands in for the application's name and default icon;
// a record without `title` gets `productName` as its summary.
DesktopNotification buildDesktopNotification(const NotificationRecord& record, std::string_view executableName,
                                             std::string_view productName);

// The file name of the running executable, as UTF-8; `fallback` when the
// path cannot be read or its name is not UTF-8.
std::string executableFileName(std::string_view fallback);

}  // namespace trellune
