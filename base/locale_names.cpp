/*
 * Reduces GLib's locale names to plain language names without repeats, keeping their order.
 */
#include "base/locale_names.hpp"

#include <glib.h>

#include <algorithm>

namespace trellune {

std::vector<std::string> languageNames(std::span<const std::string_view> names) {
  std::vector<std::string> out;
  for (std::string_view name : names) {
    // Has to precede the tests below: "fr_FR.UTF-8" and "fr_FR@euro" both become "fr_FR" and count
    // as one, and "C.UTF-8" is dropped as "C".
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") continue;
    if (std::find(out.begin(), out.end(), name) == out.end()) out.emplace_back(name);
  }
  return out;
}

std::vector<std::string> desktopLanguages() {
  std::vector<std::string_view> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  return languageNames(names);
}

std::string_view languageOf(std::string_view name) { return name.substr(0, name.find('_')); }

}  // namespace trellune
