// What the page sends to describe menus, decoded into plain values: menu
// kinds, item references, the options of a new item (with its nested items),
// predefined items, keyboard accelerators and access keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "host/menu_host.hpp"

namespace trellune {

enum class MenuKind { Menu, MenuItem, Submenu, Predefined, Check, Icon };

// How deeply menus may nest, so that no page can make the shell recurse
// without bound when it decodes, checks, builds or shows them.
inline constexpr std::size_t kMaxMenuDepth = 32;
// How many places one menu may fill when shown: itself and each place of
// each of its items, an item counted once per place it appears. The window
// layer builds one widget per place, so this bounds what showing costs.
inline constexpr std::size_t kMaxMenuPlaces = 10000;
// The refusals of a menu past those bounds, of kind TooLarge.
Error menuTooDeep();
Error menuTooLarge();

std::string_view menuKindName(MenuKind kind);
// "Menu", "MenuItem", ...; anything else fails with a text naming the kinds.
Result<MenuKind> parseMenuKind(const nlohmann::json& value);

// A keyboard accelerator such as "CmdOrCtrl+Shift+K": modifiers and keys are
// case-insensitive and joined by "+"; the last part is the key. Fails with a
// text that says what did not parse.
Result<Accelerator> parseAccelerator(std::string_view text);

// An item's text as the page writes it: "&" marks the next character as the
// access key (the first such mark counts; later ones are dropped), "&&"
// stands for "&", and a final "&" marks nothing and stays.
MenuText parseMenuText(std::string_view text);

// A predefined item: what it does, its default text, and the accelerator it
// shows as a hint.
struct PredefinedItem {
  std::string_view name;
  MenuRole role = MenuRole::None;
  bool separator = false;
  std::string_view text;  // "{name}" is replaced by the product name
  std::string_view accelerator;
};
// Nothing for an unknown name.
const PredefinedItem* findPredefined(std::string_view name);

// An existing item named by the page: [rid, kind], or [rid, id, kind].
struct ItemRef {
  std::uint32_t rid = 0;
  MenuKind kind = MenuKind::MenuItem;
};
Result<ItemRef> decodeItemRef(const nlohmann::json& value);

// An image argument: a resource id, or nothing (null, or a named native
// icon, which this platform does not have).
Result<std::optional<std::uint32_t>> decodeImageArg(const nlohmann::json& value);

struct AboutOptions {
  std::string name;
  std::string version;
  std::string comments;
  std::string copyright;
  std::string website;
  std::optional<std::uint32_t> icon;
};

struct ItemOptions;

// One element of `items`: an existing item or a new one.
struct NestedItem {
  std::optional<ItemRef> existing;
  std::shared_ptr<const ItemOptions> created;
};

// NOLINTNEXTLINE(bugprone-exception-escape): its implicit constructor makes a null Json, which cannot throw
struct ItemOptions {
  MenuKind kind = MenuKind::MenuItem;
  std::optional<std::string> id;
  std::string text;
  bool enabled = true;
  std::optional<Accelerator> accelerator;
  bool checked = false;
  std::optional<std::uint32_t> icon;
  const PredefinedItem* predefined = nullptr;
  AboutOptions about;
  std::vector<NestedItem> items;
  nlohmann::json handler;  // the channel argument; null when none
};

// The kind a new item inside `items` takes from its keys: `items` makes a
// Submenu, `item` a Predefined item, `checked` a Check item, `icon` an Icon
// item, anything else a MenuItem.
MenuKind kindFromKeys(const nlohmann::json& options);

// The options of a new item of `kind` (null options are all defaults). The
// options and the items nested in them keep within kMaxMenuDepth levels
// (the options are the first) and kMaxMenuPlaces items in all, existing
// ones included; past either the refusal is menuTooDeep or menuTooLarge.
Result<ItemOptions> decodeItemOptions(MenuKind kind, const nlohmann::json& options);
// An element of `items`, within the same bounds (the element is the first
// level).
Result<NestedItem> decodeNestedItem(const nlohmann::json& value);
Result<std::vector<NestedItem>> decodeNestedItems(const nlohmann::json& value);

// `at` of popup: {"Logical": {x, y}} or {"Physical": {x, y}}; null for none.
Result<std::optional<MenuPoint>> decodeMenuPoint(const nlohmann::json& value);

}  // namespace trellune
