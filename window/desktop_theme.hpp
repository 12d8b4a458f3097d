// The desktop's light or dark preference, as the window, the shell's own
// widgets, the page's `prefers-color-scheme` and `window|theme` all show it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "host/window_host.hpp"

namespace trellune {

// What the desktop says about the theme, before the shell applies anything.
struct ThemeInputs {
  // The portal's "color-scheme" (0 no preference, 1 dark, 2 light), when it could be read.
  std::optional<std::uint32_t> portalScheme;
  // The GTK_THEME variable ("name" or "name:variant"); empty when unset.
  std::string_view themeVariable;
  // The toolkit's own gtk-application-prefer-dark-theme and gtk-theme-name.
  bool toolkitPreferDark = false;
  std::string_view toolkitThemeName;
};

namespace theme_detail {

// A theme named for its dark look ("X-dark", "X-Dark"); the toolkit then
// shows it dark whatever the preference says.
inline bool darkByName(std::string_view name) {
  constexpr std::string_view kSuffix = "-dark";
  if (name.size() < kSuffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - kSuffix.size());
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    const char c = tail[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kSuffix[i]) return false;
  }
  return true;
}

}  // namespace theme_detail

// The theme the window takes. The shell sets the toolkit's
// gtk-application-prefer-dark-theme to it (true for dark), since the web
// view reads that setting for the page's `prefers-color-scheme`, and the
// window and every dialog follow it unless a theme is forced by name.
//
// GTK_THEME, when set, is the theme the toolkit shows whatever its settings
// say: it decides, dark for a ":dark" variant or a dark-named theme. Else the
// portal decides when it states a preference (1 dark, 2 light), and without
// one the toolkit's own preference stands; a dark-named theme is dark either
// way.
inline Theme desktopTheme(const ThemeInputs& in) {
  using theme_detail::darkByName;
  if (!in.themeVariable.empty()) {
    const std::size_t colon = in.themeVariable.rfind(':');
    const std::string_view name = in.themeVariable.substr(0, colon);
    const bool darkVariant = colon != std::string_view::npos && in.themeVariable.substr(colon + 1) == "dark";
    return darkVariant || darkByName(name) ? Theme::Dark : Theme::Light;
  }
  if (darkByName(in.toolkitThemeName)) return Theme::Dark;
  if (in.portalScheme == 1U) return Theme::Dark;
  if (in.portalScheme == 2U) return Theme::Light;
  return in.toolkitPreferDark ? Theme::Dark : Theme::Light;
}

// Reads the preference at start and watches it (the GTK settings and, over
// the session bus, the desktop portal's setting), applies it to the GTK
// settings, and calls `changed` once for each change of the theme. Main
// thread only.
//
// The portal is first asked on a thread of its own as the object is made,
// while the main thread goes on making the web engine; settle() takes that
// answer before the first page loads and the first window shows, so neither
// starts in the other theme.
class DesktopTheme {
 public:
  explicit DesktopTheme(std::function<void(Theme)> changed);
  ~DesktopTheme();
  DesktopTheme(const DesktopTheme&) = delete;
  DesktopTheme& operator=(const DesktopTheme&) = delete;

  Theme current() const;

  // Waits for the portal's first answer, once, and for one second at most
  // (a portal that answers later is applied when it does), and applies it.
  void settle();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace trellune
