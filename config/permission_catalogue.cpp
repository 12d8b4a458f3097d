/*
 * Turns constant lists of command names into a lookup structure of permissions. A module has a
 * list of admitted commands and may have a second list of the others; kModuleTables ties them to a
 * manifest key, and buildPermissionCatalogue walks those rows to make one manifest per module plus
 * the gathering `core` manifest. Both lists yield permissions, but only admitted commands reach a
 * module's default set. The rows hold spans over the arrays, so those arrays must keep static
 * storage.
 */
#include "config/permission_catalogue.hpp"

#include <array>

#include "config/identifiers.hpp"

namespace trellune {
namespace {

using Names = std::string_view;

// Module `app`.
constexpr std::array<Names, 8> kAppAdmitted = {
    "bundle_type",     "identifier",                "name",
    "register_listener", "remove_listener", "supports_multiple_windows",
    ids::kShellVersionCommand, "version",
};
// Each name here still gets an allow- and a deny- permission; it is only missing from the default
// set. The array length must match the list: one too large leaves empty names at the end, which
// would yield a permission called just "allow-".
constexpr std::array<Names, 8> kAppNotAdmitted = {
    "app_hide", "app_show", "default_window_icon", "exit",
    "fetch_data_store_identifiers", "remove_data_store", "set_app_theme", "set_dock_visibility",
};

// Module `event`: all defined commands are admitted.
constexpr std::array<Names, 4> kEventAdmitted = {"emit", "emit_to", "listen", "unlisten"};

// Module `image`: all defined commands are admitted.
constexpr std::array<Names, 5> kImageAdmitted = {"from_bytes", "from_path", "new", "rgba", "size"};

// Module `menu`: all defined commands are admitted.
constexpr std::array<Names, 22> kMenuAdmitted = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled",
    "items", "new", "popup", "prepend", "remove", "remove_at",
    "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
    "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
    "set_enabled", "set_icon", "set_text", "text",
};

// Module `path`: all defined commands are admitted.
constexpr std::array<Names, 8> kPathAdmitted = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
};

// Module `resources`: all defined commands are admitted.
constexpr std::array<Names, 1> kResourcesAdmitted = {"close"};

// Module `tray`: all defined commands are admitted.
constexpr std::array<Names, 12> kTrayAdmitted = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
    "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
    "set_temp_dir_path", "set_title", "set_tooltip", "set_visible",
};

// Module `webview`.
constexpr std::array<Names, 4> kWebviewAdmitted = {
    "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size",
};
constexpr std::array<Names, 14> kWebviewNotAdmitted = {
    "clear_all_browsing_data", "create_webview", "create_webview_window", "print",
    "reparent", "set_webview_auto_resize", "set_webview_background_color",
    "set_webview_focus", "set_webview_position", "set_webview_size",
    "set_webview_zoom", "webview_close", "webview_hide", "webview_show",
};

// Module `window`.
constexpr std::array<Names, 28> kWindowAdmitted = {
    "activity_name", "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
    "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
    "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
    "is_minimizable", "is_minimized", "is_resizable", "is_visible",
    "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
    "scale_factor", "scene_identifier", "theme", "title",
};
// `toggle_maximize` is left out here while `internal_toggle_maximize` is admitted: they are
// separate commands, and the default set covers only the second.
constexpr std::array<Names, 51> kWindowNotAdmitted = {
    "center", "close", "create", "destroy", "hide", "maximize", "minimize",
    "request_user_attention", "set_always_on_bottom", "set_always_on_top",
    "set_background_color", "set_badge_count", "set_badge_label", "set_closable",
    "set_content_protected", "set_cursor_grab", "set_cursor_icon",
    "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects",
    "set_enabled", "set_focus", "set_focusable", "set_fullscreen",
    "set_fullscreen_on_monitor", "set_icon", "set_ignore_cursor_events",
    "set_max_size", "set_maximizable", "set_min_size", "set_minimizable",
    "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable",
    "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints",
    "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
    "set_visible_on_all_workspaces", "show", "start_dragging",
    "start_resize_dragging", "toggle_maximize", "unmaximize", "unminimize",
};

// Module `notification`: all defined commands are admitted.
constexpr std::array<Names, 17> kNotificationAdmitted = {
    "batch", "cancel", "check_permissions", "create_channel", "delete_channel",
    "get_active", "get_pending", "is_permission_granted", "list_channels",
    "notify", "permission_state", "register_action_types", "register_listener",
    "remove_active", "remove_listener", "request_permission", "show",
};

// The first nine rows give the order of the `core` default set.
const std::array<ModuleCommandTable, 10> kModuleTables = {{
    {"core:path", kPathAdmitted, {}},
    {"core:event", kEventAdmitted, {}},
    {"core:window", kWindowAdmitted, kWindowNotAdmitted},
    {"core:webview", kWebviewAdmitted, kWebviewNotAdmitted},
    {"core:app", kAppAdmitted, kAppNotAdmitted},
    {"core:image", kImageAdmitted, {}},
    {"core:resources", kResourcesAdmitted, {}},
    {"core:menu", kMenuAdmitted, {}},
    {"core:tray", kTrayAdmitted, {}},
    {"notification", kNotificationAdmitted, {}},
}};

// Underscores change only in the command, not in the prefix: "allow-" with "set_app_theme" gives
// "allow-set-app-theme". Two commands of one module that differ only in '_' against '-' would
// share a name, and the later would replace the earlier.
std::string permissionName(std::string_view prefix, std::string_view command) {
  std::string name(prefix);
  for (char c : command) name.push_back(c == '_' ? '-' : c);
  return name;
}

// The map key is the hyphenated name, while the lists keep the command's own spelling:
// "allow-emit-to" allows "emit_to". A repeated command overwrites its entries with equal ones.
void addCommand(PermissionManifest& manifest, std::string_view command) {
  manifest.permissions[allowPermissionName(command)] = Permission{{std::string(command)}, {}};
  manifest.permissions[denyPermissionName(command)] = Permission{{}, {std::string(command)}};
}

}  // namespace

std::span<const ModuleCommandTable> moduleCommandTables() { return kModuleTables; }

std::string allowPermissionName(std::string_view command) { return permissionName("allow-", command); }
std::string denyPermissionName(std::string_view command) { return permissionName("deny-", command); }

// The result is a view into the argument, whose characters must outlive it. Plain "core" has no
// colon and comes back unchanged.
std::string_view moduleNameOfManifest(std::string_view manifestKey) {
  constexpr std::string_view kCorePrefix = "core:";
  if (manifestKey.starts_with(kCorePrefix)) manifestKey.remove_prefix(kCorePrefix.size());
  return manifestKey;
}

PermissionCatalogue buildPermissionCatalogue() {
  PermissionCatalogue catalogue;
  PermissionManifest core{std::string(kCoreManifest), {}, {}};
  // The loop appends through this reference, so `core` may be moved into the catalogue only after
  // the last row.
  auto& coreDefault = core.sets[std::string(kDefaultSet)];

  const auto tables = moduleCommandTables();
  for (const auto& table : tables) {
    PermissionManifest manifest{std::string(table.manifestKey), {}, {}};
    auto& defaults = manifest.sets[std::string(kDefaultSet)];
    for (auto command : table.admitted) {
      addCommand(manifest, command);
      // The vector keeps the table's order, whereas the permissions map sorts by name.
      defaults.push_back(allowPermissionName(command));
    }
    for (auto command : table.notAdmitted) addCommand(manifest, command);
    // The row "core:path" adds "core:path:default" as the first member; "notification" does not
    // start with "core" and adds nothing.
    if (table.manifestKey.starts_with(kCoreManifest) && table.manifestKey != kCoreManifest)
      coreDefault.push_back(std::string(table.manifestKey) + ":" + std::string(kDefaultSet));
    // The key is passed as an lvalue and so copied, and a pair builds its first member before its
    // second, so the copy is taken before the move empties `manifest`. If two rows had the same
    // key, emplace would keep the first.
    catalogue.emplace(manifest.key, std::move(manifest));
  }
  catalogue.emplace(core.key, std::move(core));
  return catalogue;
}

// Callers share this one object, and references into it stay valid because it is const and lives
// until the program exits.
const PermissionCatalogue& builtinPermissionCatalogue() {
  static const PermissionCatalogue catalogue = buildPermissionCatalogue();
  return catalogue;
}

}  // namespace trellune
