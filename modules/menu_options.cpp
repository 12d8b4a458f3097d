#include "modules/menu_options.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <utility>

#include "bridge/json_fields.hpp"

namespace trellune {
namespace {

using Json = nlohmann::json;

// Read in both directions, by menuKindName and parseMenuKind, so a name sent out parses back to
// the same kind. A new kind needs a row here, or its name comes out empty and pages cannot ask for
// it.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kKindNames = {{
    {MenuKind::Menu, "Menu"},
    {MenuKind::MenuItem, "MenuItem"},
    {MenuKind::Submenu, "Submenu"},
    {MenuKind::Predefined, "Predefined"},
    {MenuKind::Check, "Check"},
    {MenuKind::Icon, "Icon"},
}};

// Text shown in the accelerator's hint comes from the toolkit, so the
// predefined items name their keys the way the page would.
constexpr std::array<PredefinedItem, 18> kPredefined = {{
    {"Separator", MenuRole::None, true, "", ""},
    {"Cut", MenuRole::Cut, false, "Cut", "CmdOrCtrl+X"},
    {"Copy", MenuRole::Copy, false, "Copy", "CmdOrCtrl+C"},
    {"Paste", MenuRole::Paste, false, "Paste", "CmdOrCtrl+V"},
    {"SelectAll", MenuRole::SelectAll, false, "Select All", "CmdOrCtrl+A"},
    {"Undo", MenuRole::Undo, false, "Undo", "CmdOrCtrl+Z"},
    {"Redo", MenuRole::Redo, false, "Redo", "CmdOrCtrl+Shift+Z"},
    {"Minimize", MenuRole::Minimize, false, "Minimize", ""},
    {"Maximize", MenuRole::Maximize, false, "Maximize", ""},
    {"Fullscreen", MenuRole::Fullscreen, false, "Toggle Full Screen", "F11"},
    {"Hide", MenuRole::None, false, "Hide {name}", ""},
    {"HideOthers", MenuRole::None, false, "Hide Others", ""},
    {"ShowAll", MenuRole::None, false, "Show All", ""},
    {"CloseWindow", MenuRole::CloseWindow, false, "Close Window", "CmdOrCtrl+W"},
    {"Quit", MenuRole::Quit, false, "Quit {name}", "CmdOrCtrl+Q"},
    {"About", MenuRole::About, false, "About {name}", ""},
    {"Services", MenuRole::None, false, "Services", ""},
    {"BringAllToFront", MenuRole::None, false, "Bring All to Front", ""},
}};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes outside ASCII.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The result is a view into `text` and must not outlive it. Text made only of blanks becomes
// empty.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Sets the modifier that `name` (lower case) names; false when it names none.
bool applyModifier(Accelerator& accelerator, const std::string& name) {
  // Each row pairs a spelling with the flag it sets. "cmdorctrl" sets `primary`, "ctrl" sets
  // `control` and "cmd" sets `super`; the three stay separate flags here.
  static const std::array<std::pair<std::string_view, bool Accelerator::*>, 12> modifiers = {{
      {"cmdorctrl", &Accelerator::primary},
      {"cmdorcontrol", &Accelerator::primary},
      {"commandorctrl", &Accelerator::primary},
      {"commandorcontrol", &Accelerator::primary},
      {"ctrl", &Accelerator::control},
      {"control", &Accelerator::control},
      {"alt", &Accelerator::alt},
      {"option", &Accelerator::alt},
      {"shift", &Accelerator::shift},
      {"super", &Accelerator::super},
      {"cmd", &Accelerator::super},
      {"command", &Accelerator::super},
  }};
  // The assignment yields true, so it sets the flag and reports the match in one step. Repeating a
  // modifier changes nothing.
  if (name == "meta") return accelerator.super = true;
  for (const auto& [text, flag] : modifiers)
    if (name == text) return accelerator.*flag = true;
  return false;
}

// The key that `name` (lower case) names, as an accelerator holds it; empty
// when none.
std::string keyName(const std::string& name) {
  static const std::array<std::pair<std::string_view, std::string_view>, 39> named = {{
      {"plus", "+"},
      {"+", "+"},
      {"space", "Space"},
      {"tab", "Tab"},
      {"backspace", "Backspace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      {"insert", "Insert"},
      {"return", "Enter"},
      {"enter", "Enter"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"arrowup", "Up"},
      {"arrowdown", "Down"},
      {"arrowleft", "Left"},
      {"arrowright", "Right"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "PageUp"},
      {"pagedown", "PageDown"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"printscreen", "PrintScreen"},
      {",", ","},
      {".", "."},
      {"-", "-"},
      {"=", "="},
      {"/", "/"},
      {";", ";"},
      {"'", "'"},
      {"[", "["},
      {"]", "]"},
      {"\\", "\\"},
      {"`", "`"},
      {"comma", ","},
      {"period", "."},
      {"minus", "-"},
  }};
  for (const auto& [text, key] : named)
    if (name == text) return std::string(key);
  std::string_view rest = name;
  if (rest.starts_with("key") && rest.size() == 4) rest.remove_prefix(3);
  if (rest.starts_with("digit") && rest.size() == 6) rest.remove_prefix(5);
  if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) return std::string(rest);
  if (rest.size() >= 2 && rest.size() <= 3 && rest[0] == 'f' &&
      std::all_of(rest.begin() + 1, rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    const int number = std::stoi(std::string(rest.substr(1)));
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
  }
  return {};
}

// "invalid menu item option `text`: expected a string, got number".
Error optionError(const std::string& key, const Json& value, std::string_view expected) {
  return fail("invalid menu item option `" + key + "`: expected " + std::string(expected) + ", got " +
                  std::string(value.type_name()),
              ErrorKind::Invalid);
}

// A refusal of what the page sent: of the wrong shape, or naming nothing.
Error invalid(std::string message) { return fail(std::move(message), ErrorKind::Invalid); }

// The keys of an options object; null options have none.
JsonFields optionsOf(const Json& options) { return JsonFields(options, "", optionError); }

bool isU32(const Json& value) { return !jsonMismatch<std::uint32_t>(value); }

Status decodePredefined(const Json& value, ItemOptions& out) {
  std::string name;
  const Json* details = nullptr;
  if (value.is_string()) {
    name = value.get<std::string>();
  } else if (value.is_object() && value.size() == 1) {
    name = value.begin().key();
    details = &value.begin().value();
  } else {
    return optionError("item", value, "a predefined item name");
  }
  out.predefined = findPredefined(name);
  if (out.predefined == nullptr) return invalid("unknown predefined menu item `" + name + "`");
  if (details == nullptr || details->is_null()) return okStatus();
  if (out.predefined->role != MenuRole::About || !details->is_object())
    return optionError("item", value, "a predefined item name");
  // The About item's own metadata; other keys are left for other platforms.
  for (auto [key, field] : std::array<std::pair<std::string_view, std::string AboutOptions::*>, 5>{{
           {"name", &AboutOptions::name},
           {"version", &AboutOptions::version},
           {"comments", &AboutOptions::comments},
           {"copyright", &AboutOptions::copyright},
           {"website", &AboutOptions::website},
       }}) {
    TRELLUNE_TRY(auto text, optionsOf(*details).optional<std::string>(key));
    if (text) out.about.*field = std::move(*text);
  }
  if (const Json* icon = optionsOf(*details).find("icon"); icon != nullptr && !icon->is_null()) {
    TRELLUNE_TRY(out.about.icon, decodeImageArg(*icon));
  }
  return okStatus();
}

}  // namespace

std::string_view menuKindName(MenuKind kind) {
  for (const auto& [k, name] : kKindNames)
    if (k == kind) return name;
  return {};
}

Result<MenuKind> parseMenuKind(const Json& value) {
  if (value.is_string()) {
    for (const auto& [kind, name] : kKindNames)
      if (value.get_ref<const std::string&>() == name) return kind;
  }
  return invalid("unknown menu kind " + value.dump() + ", expected Menu, MenuItem, Submenu, Predefined, Check or Icon");
}

Result<Accelerator> parseAccelerator(std::string_view text) {
  const std::string quoted = "invalid accelerator `" + std::string(text) + "`: ";
  const auto refused = [&](std::string_view reason) { return fail(quoted + std::string(reason), ErrorKind::Parse); };
  std::string_view rest = trim(text);
  if (rest.empty()) return refused("it is empty");
  // A trailing "++" (or a lone "+") is the plus key after the separator.
  const bool plusKey = rest == "+" || rest.ends_with("++");
  if (plusKey) rest.remove_suffix(rest == "+" ? 1 : 2);
  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    auto cut = rest.find('+');
    parts.push_back(trim(rest.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
    if (rest.empty()) parts.push_back(rest);  // a trailing separator
  }
  std::string_view keyPart = "+";
  if (!plusKey) {
    if (parts.empty()) return refused("it has no key");
    keyPart = parts.back();
    parts.pop_back();
  }

  Accelerator out;
  for (auto part : parts) {
    if (part.empty()) return refused("an empty part between separators");
    if (!applyModifier(out, lower(part))) {
      if (!keyName(lower(part)).empty()) return refused("more than one key");
      return refused("unknown modifier `" + std::string(part) + "`");
    }
  }
  if (keyPart.empty()) return refused("it has no key");
  Accelerator probe;
  if (applyModifier(probe, lower(keyPart))) return refused("it has no key");
  out.key = keyName(lower(keyPart));
  if (out.key.empty()) return refused("unknown key `" + std::string(keyPart) + "`");
  return out;
}

// "Save &As" gives the text "Save As" and the access key 5, which is a byte offset into the
// finished text, not into the input.
MenuText parseMenuText(std::string_view text) {
  MenuText out;
  out.text.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Past this test a next character is certain to exist, so reading text[i + 1] below stays in
    // range.
    if (c != '&' || i + 1 == text.size()) {
      out.text += c;  // a final "&" marks nothing and stays
    } else if (text[i + 1] == '&') {
      out.text += '&';
      // Skips the second "&" so that it cannot begin a mark: "&&&F" gives "&F" with the access key
      // at 1.
      ++i;
    } else if (!out.accessKey) {
      out.accessKey = out.text.size();
    }
  }
  return out;
}

const PredefinedItem* findPredefined(std::string_view name) {
  for (const auto& item : kPredefined)
    if (item.name == name) return &item;
  return nullptr;
}

Result<ItemRef> decodeItemRef(const Json& value) {
  const bool shaped = value.is_array() && (value.size() == 2 || value.size() == 3) && isU32(value.front());
  if (!shaped) return invalid("invalid menu item reference " + value.dump() + ", expected [rid, kind]");
  TRELLUNE_TRY(auto kind, parseMenuKind(value.back()));
  return ItemRef{value.front().get<std::uint32_t>(), kind};
}

// An empty optional is a success meaning no image; callers must keep it apart from a failure.
Result<std::optional<std::uint32_t>> decodeImageArg(const Json& value) {
  if (value.is_null() || value.is_string()) return std::optional<std::uint32_t>{};
  if (isU32(value)) return std::optional<std::uint32_t>{value.get<std::uint32_t>()};
  return optionError("icon", value, "an image resource id");
}

// The order of the tests settles overlaps: {"items": [], "icon": 3} is a Submenu. `items`, `item`
// and `icon` count even when null, but `checked` only as a boolean, so {"checked": null, "icon":
// 3} is an Icon.
MenuKind kindFromKeys(const Json& options) {
  if (!options.is_object()) return MenuKind::MenuItem;
  if (options.contains("items")) return MenuKind::Submenu;
  if (options.contains("item")) return MenuKind::Predefined;
  if (auto it = options.find("checked"); it != options.end() && it->is_boolean()) return MenuKind::Check;
  if (options.contains("icon")) return MenuKind::Icon;
  return MenuKind::MenuItem;
}

namespace {

// Decodes one page value of options or items, keeping within the bounds a
// menu has: no deeper than kMaxMenuDepth levels (the outermost value is
// level 1) and no more than kMaxMenuPlaces items and menus in all, so that
// nothing past them is ever built.
class OptionsDecoder {
 public:
  Result<ItemOptions> options(MenuKind kind, const Json& options, std::size_t level) {
    if (level > kMaxMenuDepth) return menuTooDeep();
    if (++places_ > kMaxMenuPlaces) return menuTooLarge();
    if (!options.is_null() && !options.is_object())
      return invalid("invalid menu item options: expected an object, got " + std::string(options.type_name()));
    const JsonFields fields = optionsOf(options);
    // The value under `key`, or nothing when absent or null.
    auto present = [&](std::string_view key) {
      const Json* value = fields.find(key);
      return value == nullptr || value->is_null() ? nullptr : value;
    };
    ItemOptions out;
    out.kind = kind;
    TRELLUNE_TRY(out.id, fields.optional<std::string>("id"));
    TRELLUNE_TRY(auto text, fields.optional<std::string>("text"));
    out.text = text.value_or("");
    TRELLUNE_TRY(auto enabled, fields.optional<bool>("enabled"));
    out.enabled = enabled.value_or(true);
    TRELLUNE_TRY(auto checked, fields.optional<bool>("checked"));
    out.checked = checked.value_or(false);
    TRELLUNE_TRY(auto accelerator, fields.optional<std::string>("accelerator"));
    if (accelerator) {
      TRELLUNE_TRY(out.accelerator, parseAccelerator(*accelerator));
    }
    if (const Json* icon = present("icon")) {
      TRELLUNE_TRY(out.icon, decodeImageArg(*icon));
    }
    if (kind == MenuKind::Predefined) {
      const Json* item = present("item");
      if (item == nullptr) return invalid("a predefined menu item needs the option `item`");
      TRELLUNE_CHECK(decodePredefined(*item, out));
    }
    if (kind == MenuKind::Menu || kind == MenuKind::Submenu) {
      if (const Json* items = present("items")) {
        TRELLUNE_TRY(out.items, this->items(*items, level + 1));
      }
    }
    if (const Json* handler = present("handler")) out.handler = *handler;
    return out;
  }

  Result<NestedItem> item(const Json& value, std::size_t level) {
    if (value.is_array()) {
      if (level > kMaxMenuDepth) return menuTooDeep();
      if (++places_ > kMaxMenuPlaces) return menuTooLarge();
      TRELLUNE_TRY(auto ref, decodeItemRef(value));
      return NestedItem{ref, nullptr};
    }
    if (!value.is_object())
      return invalid("invalid menu item " + value.dump() + ", expected [rid, kind] or an options object");
    TRELLUNE_TRY(auto decoded, options(kindFromKeys(value), value, level));
    return NestedItem{std::nullopt, std::make_shared<const ItemOptions>(std::move(decoded))};
  }

  Result<std::vector<NestedItem>> items(const Json& value, std::size_t level) {
    if (!value.is_array()) return optionError("items", value, "an array");
    std::vector<NestedItem> out;
    for (const auto& element : value) {
      TRELLUNE_TRY(auto decoded, item(element, level));
      out.push_back(std::move(decoded));
    }
    return out;
  }

 private:
  std::size_t places_ = 0;
};

}  // namespace

Error menuTooDeep() {
  return fail("menus nest at most " + std::to_string(kMaxMenuDepth) + " levels deep", ErrorKind::TooLarge);
}

Error menuTooLarge() {
  return fail("a menu shows at most " + std::to_string(kMaxMenuPlaces) +
                  " places (items and submenus, counted once per place they appear); this one would show more",
              ErrorKind::TooLarge);
}

Result<ItemOptions> decodeItemOptions(MenuKind kind, const Json& options) {
  return OptionsDecoder().options(kind, options, 1);
}

Result<NestedItem> decodeNestedItem(const Json& value) { return OptionsDecoder().item(value, 1); }

Result<std::vector<NestedItem>> decodeNestedItems(const Json& value) { return OptionsDecoder().items(value, 1); }

Result<std::optional<MenuPoint>> decodeMenuPoint(const Json& value) {
  if (value.is_null()) return std::optional<MenuPoint>{};
  const auto bad = invalid("invalid position " + value.dump() + ", expected {Logical: {x, y}} or {Physical: {x, y}}");
  if (!value.is_object() || value.size() != 1) return bad;
  const std::string& form = value.begin().key();
  const Json& point = value.begin().value();
  if ((form != "Logical" && form != "Physical") || !point.is_object()) return bad;
  auto x = point.find("x");
  auto y = point.find("y");
  if (x == point.end() || y == point.end() || !x->is_number() || !y->is_number()) return bad;
  return std::optional<MenuPoint>{MenuPoint{x->get<double>(), y->get<double>(), form == "Physical"}};
}

}  // namespace trellune
