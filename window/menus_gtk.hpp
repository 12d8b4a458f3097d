// The native menus (GTK): menu nodes kept by handle, each shown as one menu
// widget per place it appears (a window's menu bar, a context menu, a
// submenu of either); changes reach every widget of the node. It is the
// MenuHost of the menu module. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/gobject_ptr.hpp"
#include "base/signal.hpp"
#include "host/menu_host.hpp"

namespace trellune {

class MenusGtk final : public MenuHost {
 public:
  struct Hooks {
    // The window of that label; null when there is none.
    std::function<GtkWindow*(std::string_view label)> window;
    // The web view in that window that the editing items act on; null when there is none.
    std::function<WebKitWebView*(GtkWindow* window)> webView;
    // The user chose the Quit item.
    std::function<void()> quit;
  };

  explicit MenusGtk(Hooks hooks);
  ~MenusGtk() override;
  MenusGtk(const MenusGtk&) = delete;
  MenusGtk& operator=(const MenusGtk&) = delete;

  // MenuHost.
  MenuHandle create(MenuNodeKind kind, MenuRole role, MenuActivated activated) override;
  void destroy(MenuHandle menu) override;
  void setText(MenuHandle item, const MenuText& text) override;
  void setEnabled(MenuHandle item, bool enabled) override;
  void setChecked(MenuHandle item, bool checked) override;
  void setAccelerator(MenuHandle item, const std::optional<Accelerator>& accelerator) override;
  void setIcon(MenuHandle item, const std::optional<MenuIcon>& icon) override;
  void setAbout(MenuHandle item, const AboutInfo& about) override;
  void insertChild(MenuHandle parent, std::size_t position, MenuHandle child) override;
  void removeChild(MenuHandle parent, std::size_t position) override;
  bool popup(MenuHandle menu, std::string_view windowLabel, std::optional<MenuPoint> at) override;
  bool setWindowMenu(std::string_view windowLabel, std::optional<MenuHandle> menu) override;

  struct Node;

 private:
  GtkWidget* buildItem(MenuHandle handle);
  void fillShell(GtkWidget* shell, const Node& node);
  void applyAccelerator(GtkWidget* item, const Node& node, guint oldKey, GdkModifierType oldMods);
  GtkWindow* windowNamed(std::string_view label) const;
  void watchWindow(GtkWindow* window);
  void widgetDestroyed(GtkWidget* widget);
  void itemActivated(GtkWidget* item);

  Hooks hooks_;
  std::map<MenuHandle, Node> nodes_;
  std::map<std::string, GtkWidget*, std::less<>> bars_;  // the menu bar of each window
  GObjectPtr<GtkAccelGroup> accels_;
  MenuHandle last_ = 0;
  bool syncing_ = false;  // set while the shell itself changes check states
  // The handlers of each item and shell widget, until it is destroyed.
  // Last, so that they go first.
  std::map<GtkWidget*, SignalConnections> handlers_;
};

}  // namespace trellune
