// The shell's built-in configuration: every setting is a compile-time
// constant of the executable; nothing is read at run time.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "config/identifiers.hpp"

namespace trellune {

// The settled values that need no field, because the shell's behaviour is
// fixed in code rather than read from here; kept in one place so that the
// whole configuration can still be checked line by line:
//   window: no position (the window manager places it), opaque, on the
//     current workspace only, not content-protected, the engine's own user
//     agent, no keyboard zoom, no developer tools, storage in the XDG data
//     folder (never another), the local asset origin in its plain form, no
//     proxy;
//   security: no content security policy, Object.prototype not frozen, no
//     file-asset scheme, the "brownfield" bridge pattern (config/identifiers.hpp);
//   the toolkit application has no application id; the local content comes
//     from "../public" at build time; the package icons belong to the
//     packaging (cmake/); the package name "orvandel-desktop" is read by
//     nothing, since the packages that cmake/ makes are named after the
//     executable, "trellune".

// One window's settings; only the fields the shell reads.
struct WindowSpec {
  std::string_view label;
  bool create;
  std::string_view url;  // parsed as an absolute URL when the context is built
  std::string_view title;
  double width, height;
  std::optional<double> minWidth, minHeight;
  std::optional<double> maxWidth, maxHeight;
  bool center;
  bool resizable, maximizable, minimizable, closable;
  bool fullscreen, maximized;
  bool focus, focusable, visible;
  bool decorations;
  bool alwaysOnTop, alwaysOnBottom, skipTaskbar;
  bool dragDropEnabled;
  bool incognito;
  bool javascriptDisabled;
};

struct AppIdentity {
  std::string_view productName;
  std::string_view version;  // parsed as a semantic version when the context is built
  std::string_view identifier;
};

struct ShellSettings {
  std::array<WindowSpec, 1> windows;
  bool pageBridgeGlobal;
};

inline constexpr AppIdentity kIdentity{
    .productName = "Trellune",
    .version = TRELLUNE_VERSION,  // the project's version, from the build
    .identifier = ids::kIdentifier,
};

inline constexpr WindowSpec kMainWindow{
    .label = "main",
    .create = true,
    .url = ids::kHostedUrl,
    .title = "Trellune",
    .width = 1360,
    .height = 860,
    .minWidth = 960,
    .minHeight = 600,
    .maxWidth = std::nullopt,
    .maxHeight = std::nullopt,
    .center = false,
    .resizable = true,
    .maximizable = true,
    .minimizable = true,
    .closable = true,
    .fullscreen = false,
    .maximized = false,
    .focus = true,
    .focusable = true,
    .visible = true,
    .decorations = true,
    .alwaysOnTop = false,
    .alwaysOnBottom = false,
    .skipTaskbar = false,
    .dragDropEnabled = true,
    .incognito = false,
    .javascriptDisabled = false,
};

inline constexpr ShellSettings kSettings{
    .windows = {kMainWindow},
    .pageBridgeGlobal = true,
};

// Version of the window-shell machinery the product is built on, answered by
// the framework-version command; separate from the product version.
inline constexpr std::string_view kShellVersion = "1.0.0";

}  // namespace trellune
