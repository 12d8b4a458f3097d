#include "notify/desktop_notification.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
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

bool readsBodyMarkup(const std::vector<std::string>& capabilities) {
  return std::find(capabilities.begin(), capabilities.end(), "body-markup") != capabilities.end();
}

std::string serviceBody(std::string_view plain, bool readsMarkup) {
  if (!readsMarkup) return std::string(plain);
  struct Entity {
    char c;
    std::string_view text;
  };
  static constexpr std::array kEntities{Entity{'&', "&amp;"}, Entity{'<', "&lt;"}, Entity{'>', "&gt;"},
                                        Entity{'\'', "&#39;"}, Entity{'"', "&quot;"}};
  std::string out;
  out.reserve(plain.size());
  for (char c : plain) {
    const auto* entity = std::find_if(kEntities.begin(), kEntities.end(), [c](const Entity& e) { return e.c == c; });
    if (entity != kEntities.end())
      out += entity->text;
    else
      out += c;
  }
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
