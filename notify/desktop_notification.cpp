/*
 * Maps a checked record onto the Notify arguments and finds the name the running program goes by.
 * The result holds copies and no reference to the record, so it can wait in a queue after the
 * record is gone.
 */
#include "notify/desktop_notification.hpp"

#include <gio/gio.h>

#include <memory>

namespace trellune {

DesktopNotification buildDesktopNotification(const NotificationRecord& record, std::string_view executableName,
                                             std::string_view productName) {
  DesktopNotification out;
  out.appName = std::string(executableName);
  out.appIcon = std::string(executableName);
  if (record.body) out.body = *record.body;
  // Only an absent title takes the product name; an empty one stays empty.
  out.summary = record.title ? *record.title : std::string(productName);
  if (record.icon) out.appIcon = *record.icon;
  if (record.sound) out.hints.emplace_back("sound-name", *record.sound);
  return out;
}

std::string executableFileName(std::string_view fallback) {
  struct Free {
    void operator()(gchar* p) const { g_free(p); }
  };
  std::unique_ptr<gchar, Free> path(g_file_read_link("/proc/self/exe", nullptr));
  if (!path) return std::string(fallback);
  std::unique_ptr<gchar, Free> name(g_path_get_basename(path.get()));
  if (name == nullptr || !g_utf8_validate(name.get(), -1, nullptr) || *name.get() == '\0') return std::string(fallback);
  return name.get();
}

}  // namespace trellune
