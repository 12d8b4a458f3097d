#include "window/menus_gtk.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/main_thread.hpp"
#include "base/signal.hpp"
#include "engine/client_area_gtk.hpp"
#include "window/menu_icon_gtk.hpp"
#include "window/menu_roles_gtk.hpp"
#include "window/menu_text_gtk.hpp"

namespace trellune {

// One menu node: what it shows, its children, and every widget that shows it.
struct MenusGtk::Node {
  // Kind and role are set once, in create(); buildItem picks the widget by the kind, and a role
  // other than None makes perform() act on the item.
  MenuNodeKind kind = MenuNodeKind::Item;
  MenuRole role = MenuRole::None;
  MenuActivated activated;
  MenuText text;
  bool enabled = true;
  // Follows both setChecked() and the user's own toggling, so that a widget built later starts in
  // the right state.
  bool checked = false;
  guint key = 0;  // the accelerator; 0 for none
  GdkModifierType mods{};
  std::optional<MenuIcon> icon;
  AboutInfo about;
  // In display order. These are handles, not pointers, so a child destroyed on its own leaves a
  // handle here that fillShell skips.
  std::vector<MenuHandle> children;
  std::vector<GtkWidget*> items;   // the item widgets of this node
  std::vector<GtkWidget*> shells;  // menu bars, context menus and submenus that hold the children's widgets
  // Holds a reference, so the pointer stays valid even after the toolkit has destroyed the widget;
  // popup() looks in `shells` to tell whether that has happened.
  GObjectPtr<GtkWidget> popup;     // the context menu, built when first shown
};

namespace {

// Names of the data kept on GTK objects. The label and image entries point at children of the item
// itself and need no reference of their own.
constexpr const char* kHandleKey = "trellune-menu-handle";
constexpr const char* kLabelKey = "trellune-menu-label";
constexpr const char* kImageKey = "trellune-menu-image";
constexpr const char* kAccelsKey = "trellune-menu-accels";
constexpr int kIconSize = 16;

// The handle itself is stored in the pointer, so nothing is allocated and no free function is
// needed.
void tag(GtkWidget* widget, MenuHandle handle) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): object data keeps the handle as a pointer-sized integer
  g_object_set_data(G_OBJECT(widget), kHandleKey, reinterpret_cast<gpointer>(static_cast<guintptr>(handle)));
}

// An object without this data reads as null, which gives handle 0.
MenuHandle handleOf(GtkWidget* widget) {
  return static_cast<MenuHandle>(reinterpret_cast<guintptr>(g_object_get_data(G_OBJECT(widget), kHandleKey)));
}

// Null for a separator, so callers check before using it.
GtkWidget* labelOf(GtkWidget* item) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(item), kLabelKey)); }

void showIcon(GtkWidget* item, const std::optional<MenuIcon>& icon) {
  auto* image = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(item), kImageKey));
  if (image == nullptr) return;
  if (!icon || icon->rgba.empty()) {
    gtk_image_clear(GTK_IMAGE(image));
    return;
  }
  auto pixbuf = menuIconPixbuf(*icon);
  if (!pixbuf) return;
  if (icon->width != kIconSize || icon->height != kIconSize)
    pixbuf =
        GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(pixbuf.get(), kIconSize, kIconSize, GDK_INTERP_BILINEAR));
  gtk_image_set_from_pixbuf(GTK_IMAGE(image), pixbuf.get());
}

// The window that shows a menu widget: up through the menus' attach widgets.
GtkWindow* windowOf(GtkWidget* widget) {
  while (widget != nullptr) {
    GtkWidget* parent =
        GTK_IS_MENU(widget) ? gtk_menu_get_attach_widget(GTK_MENU(widget)) : gtk_widget_get_parent(widget);
    if (parent == nullptr) return GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
    widget = parent;
  }
  return nullptr;
}

}  // namespace

MenusGtk::MenusGtk(Hooks hooks)
    : hooks_(std::move(hooks)), accels_(GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new())) {}

MenusGtk::~MenusGtk() {
  handlers_.clear();
  for (auto& [handle, node] : nodes_)
    if (node.popup) gtk_widget_destroy(node.popup.get());
}

MenuHandle MenusGtk::create(MenuNodeKind kind, MenuRole role, MenuActivated activated) {
  // Makes the node only. Widgets appear once it is part of a menu that is shown or has been built.
  main_thread::require("MenusGtk::create");
  const MenuHandle handle = ++last_;
  Node& node = nodes_[handle];
  node.kind = kind;
  node.role = role;
  node.activated = std::move(activated);
  return handle;
}

void MenusGtk::destroy(MenuHandle handle) {
  main_thread::require("MenusGtk::destroy");
  auto it = nodes_.find(handle);
  if (it == nodes_.end()) return;
  Node node = std::move(it->second);
  nodes_.erase(it);
  // An item widget takes its submenu with it; a menu's own shells (bars and
  // the context menu) go by themselves. The children's widgets inside go with
  // their shells, and their nodes hear of it.
  for (GtkWidget* item : node.items) {
    handlers_.erase(item);
    gtk_widget_destroy(item);
  }
  if (node.kind == MenuNodeKind::Menu)
    for (GtkWidget* shell : std::vector<GtkWidget*>(node.shells)) gtk_widget_destroy(shell);
}

void MenusGtk::setText(MenuHandle handle, const MenuText& text) {
  auto it = nodes_.find(handle);
  if (it == nodes_.end()) return;
  it->second.text = text;
  for (GtkWidget* item : it->second.items)
    if (GtkWidget* label = labelOf(item))
      gtk_label_set_text_with_mnemonic(GTK_LABEL(label), gtkMnemonicLabel(text).c_str());
}

void MenusGtk::setEnabled(MenuHandle handle, bool enabled) {
  auto it = nodes_.find(handle);
  if (it == nodes_.end()) return;
  it->second.enabled = enabled;
  // Widgets built later take the stored value in buildItem.
  for (GtkWidget* item : it->second.items) gtk_widget_set_sensitive(item, enabled);
}

void MenusGtk::setChecked(MenuHandle handle, bool checked) {
  auto it = nodes_.find(handle);
  if (it == nodes_.end()) return;
  it->second.checked = checked;
  // The toolkit reports a changed state as an activation; this one is not the user's.
  syncing_ = true;
  // Each change of state emits "activate", and itemActivated returns early while syncing_ is set,
  // so the callback is not told.
  for (GtkWidget* item : it->second.items)
    if (GTK_IS_CHECK_MENU_ITEM(item)) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), checked);
  syncing_ = false;
}

void MenusGtk::setAccelerator(MenuHandle handle, const std::optional<Accelerator>& accelerator) {
  auto it = nodes_.find(handle);
  if (it == nodes_.end()) return;
  Node& node = it->second;
  // The old key and modifiers are needed to take the accelerator off the existing widgets, so they
  // are read before the node is overwritten.
  const guint oldKey = node.key;
  const GdkModifierType oldMods = node.mods;
  node.key = 0;
  node.mods = GdkModifierType{};
  // Text the parser does not understand leaves the key at 0, which means no accelerator.
  if (accelerator) gtk_accelerator_parse(gtkAcceleratorText(*accelerator).c_str(), &node.key, &node.mods);
  for (GtkWidget* item : node.items) applyAccelerator(item, node, oldKey, oldMods);
}

void MenusGtk::applyAccelerator(GtkWidget* item, const Node& node, guint oldKey, GdkModifierType oldMods) {
  if (node.role != MenuRole::None) {
    // The keys of a predefined item are only shown: they stay with the web
    // view, which already answers them, and with the page's own handlers.
    if (GtkWidget* label = labelOf(item); label != nullptr && GTK_IS_ACCEL_LABEL(label))
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), node.key, node.mods);
    return;
  }
  if (oldKey != 0) gtk_widget_remove_accelerator(item, accels_.get(), oldKey, oldMods);
  if (node.key != 0)
    gtk_widget_add_accelerator(item, "activate", accels_.get(), node.key, node.mods, GTK_ACCEL_VISIBLE);
}

void MenusGtk::setIcon(MenuHandle handle, const std::optional<MenuIcon>& icon) {
  auto it = nodes_.find(handle);
  if (it == nodes_.end()) return;
  it->second.icon = icon;
  for (GtkWidget* item : it->second.items) showIcon(item, icon);
}

void MenusGtk::setAbout(MenuHandle handle, const AboutInfo& about) {
  // Only stored: the dialog is built from it when the item is chosen.
  if (auto it = nodes_.find(handle); it != nodes_.end()) it->second.about = about;
}

GtkWidget* MenusGtk::buildItem(MenuHandle handle) {
  Node& node = nodes_.at(handle);
  GtkWidget* item = nullptr;
  switch (node.kind) {
    case MenuNodeKind::Separator:
      item = gtk_separator_menu_item_new();
      break;
    case MenuNodeKind::Check:
      item = gtk_check_menu_item_new_with_mnemonic(gtkMnemonicLabel(node.text).c_str());
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node.checked);
      break;
    case MenuNodeKind::Icon: {
      item = gtk_menu_item_new();
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      GtkWidget* image = gtk_image_new();
      gtk_widget_set_size_request(image, kIconSize, kIconSize);
      GtkWidget* label = gtk_accel_label_new("");
      gtk_label_set_text_with_mnemonic(GTK_LABEL(label), gtkMnemonicLabel(node.text).c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
      gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(item), box);
      g_object_set_data(G_OBJECT(item), kImageKey, image);
      g_object_set_data(G_OBJECT(item), kLabelKey, label);
      showIcon(item, node.icon);
      break;
    }
    case MenuNodeKind::Menu:  // a menu is never an item; the module refuses it
    case MenuNodeKind::Submenu:
    case MenuNodeKind::Item:
      item = gtk_menu_item_new_with_mnemonic(gtkMnemonicLabel(node.text).c_str());
      break;
  }
  if (labelOf(item) == nullptr && node.kind != MenuNodeKind::Separator)
    g_object_set_data(G_OBJECT(item), kLabelKey, gtk_bin_get_child(GTK_BIN(item)));
  tag(item, handle);
  node.items.push_back(item);
  gtk_widget_set_sensitive(item, node.enabled);
  applyAccelerator(item, node, 0, GdkModifierType{});
  handlers_[item] +=
      connectSignal(item, "destroy", this, [](MenusGtk& menus, GtkWidget* w) { menus.widgetDestroyed(w); });
  if (node.kind != MenuNodeKind::Separator && node.kind != MenuNodeKind::Submenu) {
    handlers_[item] += connectSignal(item, "activate", this,
                                     [](MenusGtk& menus, GtkMenuItem* w) { menus.itemActivated(GTK_WIDGET(w)); });
  }
  if (node.kind == MenuNodeKind::Submenu) {
    GtkWidget* submenu = gtk_menu_new();
    tag(submenu, handle);
    node.shells.push_back(submenu);
    handlers_[submenu] +=
        connectSignal(submenu, "destroy", this, [](MenusGtk& menus, GtkWidget* w) { menus.widgetDestroyed(w); });
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    fillShell(submenu, node);
  }
  gtk_widget_show_all(item);
  return item;
}

void MenusGtk::fillShell(GtkWidget* shell, const Node& node) {
  // destroy() does not touch the lists of parents, so a handle here may have lost its node;
  // buildItem would throw on it.
  for (MenuHandle child : node.children)
    if (nodes_.count(child) != 0) gtk_menu_shell_append(GTK_MENU_SHELL(shell), buildItem(child));
}

void MenusGtk::insertChild(MenuHandle parent, std::size_t position, MenuHandle child) {
  main_thread::require("MenusGtk::insertChild");
  auto it = nodes_.find(parent);
  // An unknown parent or child, or a node put into itself, changes nothing.
  if (it == nodes_.end() || nodes_.count(child) == 0 || parent == child) return;
  Node& node = it->second;
  // A position past the end appends: 9 in a menu of three children becomes 3.
  position = std::min(position, node.children.size());
  node.children.insert(node.children.begin() + static_cast<std::ptrdiff_t>(position), child);
  // Every bar, context menu or submenu that shows the parent gets its own new widget for the
  // child. The loop walks a copy, so building widgets cannot disturb it.
  for (GtkWidget* shell : std::vector<GtkWidget*>(node.shells))
    gtk_menu_shell_insert(GTK_MENU_SHELL(shell), buildItem(child), static_cast<gint>(position));
}

void MenusGtk::removeChild(MenuHandle parent, std::size_t position) {
  main_thread::require("MenusGtk::removeChild");
  auto it = nodes_.find(parent);
  if (it == nodes_.end() || position >= it->second.children.size()) return;
  Node& node = it->second;
  // Removes the child from this menu only; its node lives on and can be inserted again.
  node.children.erase(node.children.begin() + static_cast<std::ptrdiff_t>(position));
  for (GtkWidget* shell : std::vector<GtkWidget*>(node.shells)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    // Destroying the widget runs widgetDestroyed, which takes it out of the child's `items`.
    if (auto* widget = static_cast<GtkWidget*>(g_list_nth_data(children, static_cast<guint>(position))))
      gtk_widget_destroy(widget);
    // The list is a copy made for the caller; freeing it leaves the widgets alone.
    g_list_free(children);
  }
}

GtkWindow* MenusGtk::windowNamed(std::string_view label) const {
  return hooks_.window ? hooks_.window(label) : nullptr;
}

void MenusGtk::watchWindow(GtkWindow* window) {
  // The mark on the window keeps the group from being added twice, as popup() calls this each time
  // a menu is shown. The group is shared by all windows.
  if (g_object_get_data(G_OBJECT(window), kAccelsKey) != nullptr) return;
  gtk_window_add_accel_group(window, accels_.get());
  g_object_set_data(G_OBJECT(window), kAccelsKey, accels_.get());
}

bool MenusGtk::popup(MenuHandle handle, std::string_view windowLabel, std::optional<MenuPoint> at) {
  main_thread::require("MenusGtk::popup");
  GtkWindow* window = windowNamed(windowLabel);
  if (window == nullptr) return false;
  auto it = nodes_.find(handle);
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (it == nodes_.end() || surface == nullptr) return true;
  Node& node = it->second;
  if (node.kind != MenuNodeKind::Menu && node.kind != MenuNodeKind::Submenu) return true;

  // One context menu per node, attached to the window it was last shown over.
  if (node.popup && (std::find(node.shells.begin(), node.shells.end(), node.popup.get()) == node.shells.end() ||
                     gtk_menu_get_attach_widget(GTK_MENU(node.popup.get())) != GTK_WIDGET(window))) {
    GObjectPtr<GtkWidget> old = std::move(node.popup);
    gtk_widget_destroy(old.get());
  }
  if (!node.popup) {
    auto menu = GObjectPtr<GtkWidget>::adopt(gtk_menu_new());
    tag(menu.get(), handle);
    node.shells.push_back(menu.get());
    handlers_[menu.get()] +=
        connectSignal(menu.get(), "destroy", this, [](MenusGtk& menus, GtkWidget* w) { menus.widgetDestroyed(w); });
    fillShell(menu.get(), node);
    gtk_menu_attach_to_widget(GTK_MENU(menu.get()), GTK_WIDGET(window), nullptr);
    node.popup = std::move(menu);
  }
  watchWindow(window);

  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  GdkRectangle rect{0, 0, 1, 1};
  if (at) {
    // `at` is in the client area; the menu is placed on the window's surface,
    // which also holds a title bar and shadow that the toolkit draws.
    const double scale = at->physical ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window))) : 1;
    const GdkPoint origin = clientAreaOrigin(window);
    rect.x = origin.x + static_cast<int>(at->x / scale);
    rect.y = origin.y + static_cast<int>(at->y / scale);
  } else if (pointer != nullptr) {
    gdk_window_get_device_position(surface, pointer, &rect.x, &rect.y, nullptr);
  }
  // The page asked, not a click: the menu opens as from the keyboard, with
  // the seat's keyboard as the event's device and no button to release.
  std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> trigger(gdk_event_new(GDK_KEY_PRESS), gdk_event_free);
  trigger->key.window = GDK_WINDOW(g_object_ref(surface));
  trigger->key.time = gtk_get_current_event_time();
  if (GdkDevice* keyboard = seat != nullptr ? gdk_seat_get_keyboard(seat) : nullptr)
    gdk_event_set_device(trigger.get(), keyboard);
  gtk_menu_popup_at_rect(GTK_MENU(node.popup.get()), surface, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         trigger.get());
  return true;
}

bool MenusGtk::setWindowMenu(std::string_view windowLabel, std::optional<MenuHandle> handle) {
  main_thread::require("MenusGtk::setWindowMenu");
  GtkWindow* window = windowNamed(windowLabel);
  if (window == nullptr) return false;
  if (auto old = bars_.find(windowLabel); old != bars_.end()) {
    GtkWidget* bar = old->second;
    bars_.erase(old);
    gtk_widget_destroy(bar);
  }
  auto it = handle ? nodes_.find(*handle) : nodes_.end();
  // The window's content is a vertical box whose last child, the web view
  // (in the overlay that holds its find bar), fills what the bar leaves.
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
  if (it == nodes_.end() || it->second.kind != MenuNodeKind::Menu || content == nullptr || !GTK_IS_BOX(content))
    return true;
  Node& node = it->second;
  GtkWidget* bar = gtk_menu_bar_new();
  tag(bar, *handle);
  node.shells.push_back(bar);
  handlers_[bar] +=
      connectSignal(bar, "destroy", this, [](MenusGtk& menus, GtkWidget* w) { menus.widgetDestroyed(w); });
  // A click on a plain item of the bar chooses it, however quick. The
  // toolkit takes a release that follows the press at once as the opening
  // of the bar, which suits an item with a menu but leaves a plain item only
  // selected; this handler runs first and chooses it.
  connectStateless(
      bar, "button-release-event", +[](GtkWidget* shell, GdkEventButton*, gpointer) -> gboolean {
        GtkWidget* item = gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(shell));
        if (item == nullptr || !GTK_IS_MENU_ITEM(item) || gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) != nullptr ||
            !gtk_widget_is_sensitive(item))
          return FALSE;
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(shell), item, TRUE);
        return TRUE;
      });
  fillShell(bar, node);
  gtk_box_pack_start(GTK_BOX(content), bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(content), bar, 0);
  gtk_widget_show_all(bar);
  bars_.emplace(std::string(windowLabel), bar);
  watchWindow(window);
  return true;
}

void MenusGtk::widgetDestroyed(GtkWidget* widget) {
  handlers_.erase(widget);
  std::erase_if(bars_, [widget](const auto& entry) { return entry.second == widget; });
  auto it = nodes_.find(handleOf(widget));
  if (it == nodes_.end()) return;
  std::erase(it->second.items, widget);
  std::erase(it->second.shells, widget);
}

void MenusGtk::itemActivated(GtkWidget* item) {
  if (syncing_) return;
  auto it = nodes_.find(handleOf(item));
  if (it == nodes_.end()) return;
  Node& node = it->second;
  MenuActivation activation;
  if (node.kind == MenuNodeKind::Check && GTK_IS_CHECK_MENU_ITEM(item)) {
    // The toolkit has toggled this widget; the node's other widgets follow.
    node.checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE;
    activation.checked = node.checked;
    syncing_ = true;
    for (GtkWidget* other : node.items)
      if (other != item && GTK_IS_CHECK_MENU_ITEM(other))
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(other), node.checked);
    syncing_ = false;
  }
  // Copied first: telling the page may end the node.
  const MenuActivated activated = node.activated;
  const MenuRole role = node.role;
  const AboutInfo about = node.about;
  GtkWindow* window = windowOf(item);
  if (activated) activated(activation);
  if (window != nullptr && role != MenuRole::None) performMenuRole(role, about, window, hooks_);
}

}  // namespace trellune
