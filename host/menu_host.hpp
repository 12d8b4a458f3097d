// What the menu module may do to native menus: create and destroy menu
// nodes by handle, change what they show, arrange them in trees, show a menu
// as a context menu or a window's menu bar, and hear when the user activates
// an item. The window layer implements it on the main thread; module tests
// use a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.hpp"

namespace trellune {

using MenuHandle = std::uint64_t;

enum class MenuNodeKind { Menu, Submenu, Item, Check, Icon, Separator };

// What an item does by itself when the user activates it, besides telling
// the page. Each acts on the window that shows the item, or on the web view
// of that window.
enum class MenuRole {
  None,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  CloseWindow,
  Quit,
  About
};

// A keyboard accelerator: modifier flags and one key.
struct Accelerator {
  bool primary = false;  // the platform's usual command modifier: Ctrl here
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  // The character a letter, digit or punctuation key types, in lower case
  // ("k", "1", "+", ","), or the name of another key: "Space", "Tab",
  // "Backspace", "Delete", "Insert", "Enter", "Up", "Down", "Left", "Right",
  // "Home", "End", "PageUp", "PageDown", "Escape", "PrintScreen", "F1" to "F24".
  std::string key;

  bool operator==(const Accelerator&) const = default;
};

// The text an item shows and its access key: the byte offset in `text` of
// the character that, typed with Alt, chooses the item.
struct MenuText {
  std::string text;
  std::optional<std::size_t> accessKey;

  bool operator==(const MenuText&) const = default;
};

struct MenuIcon {
  Bytes rgba;  // width × height RGBA pixels, rows top first
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What the About item's dialog shows; empty texts are left out.
struct AboutInfo {
  std::string name;
  std::string version;
  std::string comments;
  std::string copyright;
  std::string website;
  std::optional<MenuIcon> icon;  // the application icon when absent
};

// A point over a window's content, from its top-left corner.
struct MenuPoint {
  double x = 0;
  double y = 0;
  bool physical = false;  // physical pixels; logical otherwise
};

// One activation by the user; `checked` is the new state of a check item.
struct MenuActivation {
  std::optional<bool> checked;
};
using MenuActivated = std::function<void(const MenuActivation&)>;

class MenuHost {
 public:
  virtual ~MenuHost() = default;

  // A new node, shown nowhere yet. `activated` runs on each activation by
  // the user, never for changes made through this interface.
  virtual MenuHandle create(MenuNodeKind kind, MenuRole role, MenuActivated activated) = 0;
  // Removes the node from every place it is shown; its children stay alive.
  virtual void destroy(MenuHandle menu) = 0;

  virtual void setText(MenuHandle item, const MenuText& text) = 0;
  virtual void setEnabled(MenuHandle item, bool enabled) = 0;
  virtual void setChecked(MenuHandle item, bool checked) = 0;
  // Nothing removes the accelerator.
  virtual void setAccelerator(MenuHandle item, const std::optional<Accelerator>& accelerator) = 0;
  virtual void setIcon(MenuHandle item, const std::optional<MenuIcon>& icon) = 0;
  virtual void setAbout(MenuHandle item, const AboutInfo& about) = 0;

  // Children of a Menu or Submenu node, by position (past the end appends).
  virtual void insertChild(MenuHandle parent, std::size_t position, MenuHandle child) = 0;
  virtual void removeChild(MenuHandle parent, std::size_t position) = 0;

  // Shows a Menu or Submenu node as a context menu over the window, at the
  // point or at the pointer. False when no window has that label.
  virtual bool popup(MenuHandle menu, std::string_view windowLabel, std::optional<MenuPoint> at) = 0;
  // Shows the Menu node as the window's menu bar, or none. False when no
  // window has that label.
  virtual bool setWindowMenu(std::string_view windowLabel, std::optional<MenuHandle> menu) = 0;
};

}  // namespace trellune
