// The shell's built-in configuration: every setting is a compile-time
// constant of the executable; nothing is read at run time.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "config/identifiers.hpp"

namespace trellune {

// One window's settings; only the fields with an effect on Linux.
struct WindowSpec {
  std::string_view label;
  bool create;
  std::string_view url;  // parsed as an absolute URL when the context is built
  std::string_view title;
  double width, height;
  std::optional<double> minWidth, minHeight;
  std::optional<double> maxWidth, maxHeight;
  std::optional<double> x, y;
  bool center;
  bool resizable, maximizable, minimizable, closable;
  bool fullscreen, maximized;
  bool focus, focusable, visible;
  bool decorations, transparent;
  bool alwaysOnTop, alwaysOnBottom, visibleOnAllWorkspaces, skipTaskbar, contentProtected;
  std::optional<std::string_view> userAgent;
  bool dragDropEnabled;
  bool zoomHotkeysEnabled;
  std::optional<bool> devtools;
  bool incognito;
  std::optional<std::string_view> dataDirectory;
  bool javascriptDisabled;
  bool useHttpsScheme;
  std::optional<std::string_view> proxyUrl;
};

struct SecuritySettings {
  std::optional<std::string_view> contentSecurityPolicy;
  bool freezePrototype;
  bool assetProtocolEnabled;
  std::string_view pattern;
};

struct PackagingSettings {
  std::string_view targets;
  std::array<std::string_view, 4> icons;
};

struct AppIdentity {
  std::string_view productName;
  std::string_view version;  // parsed as a semantic version when the context is built
  std::string_view identifier;
  std::string_view packageName;
  std::string_view authors;
  std::string_view description;
};

struct ShellSettings {
  std::array<WindowSpec, 1> windows;
  SecuritySettings security;
  bool pageBridgeGlobal;
  bool gtkApplicationId;
  std::string_view localContentDir;  // build time only
  PackagingSettings packaging;
};

inline constexpr AppIdentity kIdentity{
    .productName = "Trellune",
    .version = "0.1.0",
    .identifier = ids::kIdentifier,
    .packageName = "orvandel-desktop",
    .authors = "",
    .description = "",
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
    .x = std::nullopt,
    .y = std::nullopt,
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
    .transparent = false,
    .alwaysOnTop = false,
    .alwaysOnBottom = false,
    .visibleOnAllWorkspaces = false,
    .skipTaskbar = false,
    .contentProtected = false,
    .userAgent = std::nullopt,
    .dragDropEnabled = true,
    .zoomHotkeysEnabled = false,
    .devtools = std::nullopt,
    .incognito = false,
    .dataDirectory = std::nullopt,
    .javascriptDisabled = false,
    .useHttpsScheme = false,
    .proxyUrl = std::nullopt,
};

inline constexpr ShellSettings kSettings{
    .windows = {kMainWindow},
    .security =
        {
            .contentSecurityPolicy = std::nullopt,
            .freezePrototype = false,
            .assetProtocolEnabled = false,
            .pattern = ids::kPatternValue,
        },
    .pageBridgeGlobal = true,
    .gtkApplicationId = false,
    .localContentDir = "../public",
    .packaging =
        {
            .targets = "all",
            .icons = {"icons/32x32.png", "icons/128x128.png", "icons/icon.png", "icons/icon.ico"},
        },
};

// Version of the window-shell machinery the product is built on, answered by
// the framework-version command; separate from the product version.
inline constexpr std::string_view kShellVersion = "1.0.0";

}  // namespace trellune
