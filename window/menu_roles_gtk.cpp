#include "window/menu_roles_gtk.hpp"

#include <webkit2/webkit2.h>

#include <array>
#include <utility>

#include "base/gobject_ptr.hpp"
#include "base/signal.hpp"
#include "window/fullscreen_gtk.hpp"
#include "window/menu_icon_gtk.hpp"

namespace trellune {
namespace {

const char* editingCommand(MenuRole role) {
  static constexpr std::array<std::pair<MenuRole, const char*>, 6> commands = {{
      {MenuRole::Cut, WEBKIT_EDITING_COMMAND_CUT},
      {MenuRole::Copy, WEBKIT_EDITING_COMMAND_COPY},
      {MenuRole::Paste, WEBKIT_EDITING_COMMAND_PASTE},
      {MenuRole::SelectAll, WEBKIT_EDITING_COMMAND_SELECT_ALL},
      {MenuRole::Undo, WEBKIT_EDITING_COMMAND_UNDO},
      {MenuRole::Redo, WEBKIT_EDITING_COMMAND_REDO},
  }};
  for (const auto& [r, command] : commands)
    if (r == role) return command;
  return nullptr;
}

}  // namespace

void performMenuRole(MenuRole role, const AboutInfo& about, GtkWindow* window, const MenusGtk::Hooks& hooks) {
  if (const char* command = editingCommand(role)) {
    if (WebKitWebView* view = hooks.webView ? hooks.webView(window) : nullptr)
      webkit_web_view_execute_editing_command(view, command);
    return;
  }
  switch (role) {
    case MenuRole::Minimize:
      gtk_window_iconify(window);
      break;
    case MenuRole::Maximize:
      if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
      else
        gtk_window_maximize(window);
      break;
    case MenuRole::Fullscreen:
      toggleFullscreen(window);
      break;
    case MenuRole::CloseWindow:
      // The same request as the title bar's close button.
      gtk_window_close(window);
      break;
    case MenuRole::Quit:
      if (hooks.quit) hooks.quit();
      break;
    case MenuRole::About: {
      GtkWidget* dialog = gtk_about_dialog_new();
      auto* aboutDialog = GTK_ABOUT_DIALOG(dialog);
      gtk_about_dialog_set_program_name(aboutDialog, about.name.c_str());
      gtk_about_dialog_set_version(aboutDialog, about.version.c_str());
      if (!about.comments.empty()) gtk_about_dialog_set_comments(aboutDialog, about.comments.c_str());
      if (!about.copyright.empty()) gtk_about_dialog_set_copyright(aboutDialog, about.copyright.c_str());
      if (!about.website.empty()) gtk_about_dialog_set_website(aboutDialog, about.website.c_str());
      // Without an icon of its own, the dialog shows the window's.
      GObjectPtr<GdkPixbuf> logo =
          about.icon ? menuIconPixbuf(*about.icon) : GObjectPtr<GdkPixbuf>::retain(gtk_window_get_icon(window));
      if (logo) gtk_about_dialog_set_logo(aboutDialog, logo.get());
      gtk_window_set_transient_for(GTK_WINDOW(dialog), window);
      gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
      connectStateless(
          dialog, "response", +[](GtkDialog* closing, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(closing)); });
      gtk_widget_show(dialog);
      break;
    }
    default:
      break;  // no meaning on this platform
  }
}

}  // namespace trellune
