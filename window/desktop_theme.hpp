// The desktop's light or dark preference, from the desktop portal's colour
// scheme when it states one, else from the GTK theme settings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "host/window_host.hpp"

namespace trellune {

// `portalScheme`: the portal's "color-scheme" (0 no preference, 1 dark,
// 2 light), when it could be read.
inline Theme decideTheme(std::optional<std::uint32_t> portalScheme, bool gtkPreferDark,
                         std::string_view gtkThemeName) {
  if (portalScheme == 1U) return Theme::Dark;
  if (portalScheme == 2U) return Theme::Light;
  if (gtkPreferDark) return Theme::Dark;
  if (gtkThemeName.ends_with("-dark") || gtkThemeName.ends_with(":dark") || gtkThemeName.ends_with("-Dark"))
    return Theme::Dark;
  return Theme::Light;
}

// Reads the preference at start and watches it: the GTK settings and, over
// the session bus, the desktop portal's setting. Main thread only.
class DesktopTheme {
 public:
  explicit DesktopTheme(std::function<void(Theme)> changed);
  ~DesktopTheme();
  DesktopTheme(const DesktopTheme&) = delete;
  DesktopTheme& operator=(const DesktopTheme&) = delete;

  Theme current() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace trellune
