#include "modules/menu.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/resource_table.hpp"
#include "bridge/runtime.hpp"
#include "modules/image.hpp"
#include "modules/menu_options.hpp"
#include "modules/resources.hpp"

namespace trellune {
namespace {

using Json = nlohmann::json;

// One menu or menu item. Its native node lives as long as the object; a
// menu holds its items, so an item closed by the page stays in the menus
// that show it until they go too.
class MenuObject final : public Resource {
 public:
  MenuObject(ShellRuntime& runtime, MenuKind kind, std::uint32_t rid, std::string id)
      : runtime(runtime), kind(kind), rid(rid), id(std::move(id)) {}
  ~MenuObject() override {
    for (const auto& child : children) child->forgetParent(this);
    if (handle != 0) runtime.menus().destroy(handle);
  }
  MenuObject(const MenuObject&) = delete;
  MenuObject& operator=(const MenuObject&) = delete;

  // Whether `other` is among this menu's items, at any depth.
  bool contains(const MenuObject& other) const {
    return std::any_of(children.begin(), children.end(),
                       [&](const auto& child) { return child.get() == &other || child->contains(other); });
  }

  // Levels from this object down to its deepest item, itself included.
  std::size_t height() const {
    std::size_t below = 0;
    for (const auto& child : children) below = std::max(below, child->height());
    return below + 1;
  }
  // Levels from the outermost menu that holds it down to this object.
  std::size_t depth() const {
    std::size_t above = 0;
    for (const MenuObject* parent : parents) above = std::max(above, parent->depth());
    return above + 1;
  }
  void forgetParent(const MenuObject* parent) {
    auto it = std::find(parents.begin(), parents.end(), parent);
    if (it != parents.end()) parents.erase(it);
  }

  Json reference() const { return Json::array({rid, id, menuKindName(kind)}); }

  ShellRuntime& runtime;
  const MenuKind kind;
  const std::uint32_t rid;
  const std::string id;
  MenuHandle handle = 0;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<BridgeChannel> channel;  // ends when the object goes
  std::vector<std::shared_ptr<MenuObject>> children;
  // The menus that show it, once per place; they hold it, so they outlive
  // their entry here.
  std::vector<MenuObject*> parents;
};

// How deeply menus may nest, so that no page can make the shell recurse
// without bound when it checks, builds or shows them.
constexpr std::size_t kMaxMenuDepth = 32;

using MenuPtr = std::shared_ptr<MenuObject>;

std::string tooDeepText() {
  return "menus nest at most " + std::to_string(kMaxMenuDepth) + " levels deep";
}

// What the module remembers across calls: the menu each window shows as its
// own, and the application menu.
struct MenuState {
  std::map<std::string, std::weak_ptr<MenuObject>, std::less<>> windowMenus;
  std::weak_ptr<MenuObject> appMenu;
};

const std::vector<MenuKind> kContainers = {MenuKind::Menu, MenuKind::Submenu};
const std::vector<MenuKind> kItems = {MenuKind::MenuItem, MenuKind::Submenu, MenuKind::Predefined,
                                                    MenuKind::Check, MenuKind::Icon};
const std::vector<MenuKind> kWithAccelerator = {MenuKind::MenuItem, MenuKind::Check, MenuKind::Icon};

std::string kindText(MenuKind kind) { return std::string(menuKindName(kind)); }

std::string replaceName(std::string_view text, std::string_view product) {
  std::string out(text);
  if (auto at = out.find("{name}"); at != std::string::npos) out.replace(at, 6, product);
  return out;
}

Json menuAnswer(const MenuPtr& menu) { return menu ? Json::array({menu->rid, menu->id}) : Json(nullptr); }

// The image named by `rid` as native icon pixels.
Result<MenuIcon> iconOf(const CommandCall& call, std::uint32_t rid) {
  auto image = std::dynamic_pointer_cast<ImageResource>(
      call.runtime.resources().find(rid, call.windowLabel, call.webviewLabel));
  if (!image) return fail(invalidResourceText(rid));
  return MenuIcon{image->rgba(), image->width(), image->height()};
}

MenuPtr findMenu(const CommandCall& call, std::uint32_t rid) {
  return std::dynamic_pointer_cast<MenuObject>(call.runtime.resources().find(rid, call.windowLabel, call.webviewLabel));
}

// The menu object named by `rid`, checked against the call's `kind` (when
// `withKind`) and against the kinds the command applies to.
Result<MenuPtr> menuArg(const CommandCall& call, std::vector<MenuKind> applies, bool withKind = true) {
  auto rid = call.arg<std::uint32_t>("rid");
  if (!rid) return Error{rid.error()};
  MenuPtr menu = findMenu(call, *rid);
  if (!menu) return fail(invalidResourceText(*rid));
  if (withKind) {
    auto raw = call.arg<Json>("kind");
    if (!raw) return Error{raw.error()};
    auto kind = parseMenuKind(*raw);
    if (!kind) return Error{kind.error()};
    if (*kind != menu->kind)
      return fail("the resource id " + std::to_string(*rid) + " is a " + kindText(menu->kind) + ", not a " +
                  kindText(*kind));
  }
  if (std::find(applies.begin(), applies.end(), menu->kind) == applies.end()) {
    std::string names;
    for (auto kind : applies) names += (names.empty() ? "" : " or ") + kindText(kind);
    return fail("`" + std::string(call.command) + "` applies to " + names + ", but the resource id " +
                std::to_string(*rid) + " is a " + kindText(menu->kind));
  }
  return menu;
}

MenuNodeKind nodeKind(const ItemOptions& options) {
  switch (options.kind) {
    case MenuKind::Menu: return MenuNodeKind::Menu;
    case MenuKind::Submenu: return MenuNodeKind::Submenu;
    case MenuKind::Check: return MenuNodeKind::Check;
    case MenuKind::Icon: return MenuNodeKind::Icon;
    case MenuKind::Predefined:
      return options.predefined != nullptr && options.predefined->separator ? MenuNodeKind::Separator
                                                                             : MenuNodeKind::Item;
    case MenuKind::MenuItem: break;
  }
  return MenuNodeKind::Item;
}

// Builds menu objects for one call; everything it made goes into the web
// view's resource table only once the whole call has succeeded.
class Builder {
 public:
  explicit Builder(const CommandCall& call) : call_(call) {}

  Result<MenuPtr> build(const ItemOptions& options, const Json& handler) {
    auto& runtime = call_.runtime;
    std::optional<BridgeChannel> channel;
    if (!handler.is_null()) {
      auto made = BridgeChannel::fromArgument(handler, call_);
      if (!made) return Error{made.error()};
      channel = std::move(made).value();
    }
    std::optional<MenuIcon> icon;
    if (options.kind == MenuKind::Icon && options.icon) {
      auto pixels = iconOf(call_, *options.icon);
      if (!pixels) return Error{pixels.error()};
      icon = std::move(pixels).value();
    }
    AboutInfo about;
    const PredefinedItem* predefined = options.kind == MenuKind::Predefined ? options.predefined : nullptr;
    if (predefined != nullptr && predefined->role == MenuRole::About) {
      about.name = options.about.name.empty() ? std::string(runtime.identity().productName) : options.about.name;
      about.version = options.about.version.empty() ? std::string(runtime.identity().version) : options.about.version;
      about.comments = options.about.comments;
      about.copyright = options.about.copyright;
      about.website = options.about.website;
      if (options.about.icon) {
        auto pixels = iconOf(call_, *options.about.icon);
        if (!pixels) return Error{pixels.error()};
        about.icon = std::move(pixels).value();
      }
    }

    const std::uint32_t rid = runtime.resources().nextId();
    auto menu = std::make_shared<MenuObject>(runtime, options.kind, rid, options.id.value_or(std::to_string(rid)));
    menu->channel = std::move(channel);
    menu->enabled = options.enabled;
    menu->checked = options.kind == MenuKind::Check && options.checked;
    menu->text = options.text;
    if (predefined != nullptr && menu->text.empty()) menu->text = replaceName(predefined->text, runtime.identity().productName);

    std::weak_ptr<MenuObject> weak = menu;
    auto& host = runtime.menus();
    menu->handle = host.create(nodeKind(options), predefined != nullptr ? predefined->role : MenuRole::None,
                               [weak](const MenuActivation& activation) {
                                 auto item = weak.lock();
                                 if (!item) return;
                                 if (activation.checked) item->checked = *activation.checked;
                                 if (item->channel) item->channel->send(Json(item->id));
                               });
    made_.push_back(menu);
    if (options.kind != MenuKind::Menu && !menu->text.empty()) host.setText(menu->handle, menu->text);
    if (!menu->enabled) host.setEnabled(menu->handle, false);
    if (menu->checked) host.setChecked(menu->handle, true);
    if (options.accelerator && options.kind != MenuKind::Menu && options.kind != MenuKind::Submenu)
      host.setAccelerator(menu->handle, options.accelerator->toolkitText());
    else if (predefined != nullptr && !predefined->accelerator.empty())
      host.setAccelerator(menu->handle, parseAccelerator(predefined->accelerator)->toolkitText());
    if (icon) host.setIcon(menu->handle, icon);
    if (predefined != nullptr && predefined->role == MenuRole::About) host.setAbout(menu->handle, about);

    auto items = resolve(menu, options.items);
    if (!items) return Error{items.error()};
    insert(*menu, 0, *items);
    return menu;
  }

  // The items to add to `parent`: existing ones, checked, and new ones.
  Result<std::vector<MenuPtr>> resolve(const MenuPtr& parent, const std::vector<NestedItem>& nested) {
    std::vector<MenuPtr> out;
    for (const auto& element : nested) {
      if (element.created) {
        auto made = build(*element.created, element.created->handler);
        if (!made) return Error{made.error()};
        if (parent->depth() + (*made)->height() > kMaxMenuDepth) return fail(tooDeepText());
        out.push_back(std::move(made).value());
        continue;
      }
      const ItemRef& ref = *element.existing;
      MenuPtr item = findMenu(call_, ref.rid);
      if (!item) return fail(invalidResourceText(ref.rid));
      if (item->kind != ref.kind)
        return fail("the resource id " + std::to_string(ref.rid) + " is a " + kindText(item->kind) + ", not a " +
                    kindText(ref.kind));
      if (item->kind == MenuKind::Menu)
        return fail("the Menu " + std::to_string(ref.rid) + " cannot be an item of another menu; use a Submenu");
      if (item == parent || item->contains(*parent))
        return fail("the " + kindText(item->kind) + " " + std::to_string(ref.rid) +
                    " cannot be an item of itself or of one of its own submenus");
      if (parent->depth() + item->height() > kMaxMenuDepth) return fail(tooDeepText());
      out.push_back(std::move(item));
    }
    return out;
  }

  static void insert(MenuObject& parent, std::size_t position, const std::vector<MenuPtr>& items) {
    position = std::min(position, parent.children.size());
    for (const auto& item : items) {
      parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(position), item);
      item->parents.push_back(&parent);
      parent.runtime.menus().insertChild(parent.handle, position, item->handle);
      ++position;
    }
  }

  // Puts what was made into the invoking web view's table.
  void commit() {
    auto& table = call_.runtime.resources().webview(call_.webviewLabel);
    for (auto& menu : made_) table.insert(menu->rid, menu);
    made_.clear();
  }

 private:
  const CommandCall& call_;
  std::vector<MenuPtr> made_;
};

CommandReply newMenu(const CommandCall& call) {
  auto rawKind = call.arg<Json>("kind");
  if (!rawKind) return CommandReply::error(rawKind.error());
  auto kind = parseMenuKind(*rawKind);
  if (!kind) return CommandReply::error(kind.error());
  auto rawOptions = call.optionalArg<Json>("options");
  if (!rawOptions) return CommandReply::error(rawOptions.error());
  auto options = decodeItemOptions(*kind, rawOptions->value_or(Json(nullptr)));
  if (!options) return CommandReply::error(options.error());
  auto handler = call.optionalArg<Json>("handler");
  if (!handler) return CommandReply::error(handler.error());
  Builder builder(call);
  auto menu = builder.build(*options, handler->value_or(Json(nullptr)));
  if (!menu) return CommandReply::error(menu.error());
  builder.commit();
  return CommandReply::ok(menuAnswer(*menu));
}

// A menu bar that fits this platform: the window and editing actions that
// act on the window and its web view, and the About dialog.
const Json& defaultMenuOptions() {
  static const Json options = Json::parse(R"({"items": [
    {"text": "File", "items": [{"item": "CloseWindow"}, {"item": "Separator"}, {"item": "Quit"}]},
    {"text": "Edit", "items": [{"item": "Undo"}, {"item": "Redo"}, {"item": "Separator"}, {"item": "Cut"},
                              {"item": "Copy"}, {"item": "Paste"}, {"item": "Separator"}, {"item": "SelectAll"}]},
    {"text": "View", "items": [{"item": "Fullscreen"}]},
    {"text": "Window", "items": [{"item": "Minimize"}, {"item": "Maximize"}]},
    {"text": "Help", "items": [{"item": "About"}]}
  ]})");
  return options;
}

CommandReply createDefault(const CommandCall& call) {
  auto options = decodeItemOptions(MenuKind::Menu, defaultMenuOptions());
  if (!options) return CommandReply::error(options.error());
  Builder builder(call);
  auto menu = builder.build(*options, nullptr);
  if (!menu) return CommandReply::error(menu.error());
  builder.commit();
  return CommandReply::ok(menuAnswer(*menu));
}

// append, prepend and insert: `position` is where the first new item goes.
CommandReply addItems(const CommandCall& call, std::optional<std::size_t> position) {
  auto menu = menuArg(call, kContainers);
  if (!menu) return CommandReply::error(menu.error());
  auto raw = call.arg<Json>("items");
  if (!raw) return CommandReply::error(raw.error());
  auto nested = decodeNestedItems(*raw);
  if (!nested) return CommandReply::error(nested.error());
  Builder builder(call);
  auto items = builder.resolve(*menu, *nested);
  if (!items) return CommandReply::error(items.error());
  Builder::insert(**menu, position.value_or((*menu)->children.size()), *items);
  builder.commit();
  return CommandReply::ok(nullptr);
}

CommandReply removeAt(MenuObject& menu, std::size_t position) {
  if (position >= menu.children.size()) return CommandReply::ok(nullptr);
  MenuPtr item = menu.children[position];
  menu.children.erase(menu.children.begin() + static_cast<std::ptrdiff_t>(position));
  item->forgetParent(&menu);
  menu.runtime.menus().removeChild(menu.handle, position);
  return CommandReply::ok(item->reference());
}

// The window a command addresses: `window` when given and not empty, else
// the invoking window.
Result<std::string> windowArg(const CommandCall& call) {
  auto label = call.optionalArg<std::string>("window");
  if (!label) return Error{label.error()};
  if (!*label || (*label)->empty()) return std::string(call.windowLabel);
  return std::move(**label);
}

template <class F>
CommandHandler onMenu(std::vector<MenuKind> applies, F f, bool withKind = true) {
  return syncHandler([applies, f = std::move(f), withKind](const CommandCall& call) {
    auto menu = menuArg(call, applies, withKind);
    if (!menu) return CommandReply::error(menu.error());
    return f(call, **menu);
  });
}

}  // namespace

Module menuModule() {
  auto state = std::make_shared<MenuState>();
  Module module;
  module.name = "menu";
  module.commands = {
      {"new", syncHandler(newMenu)},
      {"create_default", syncHandler(createDefault)},
      {"append", syncHandler([](const CommandCall& call) { return addItems(call, std::nullopt); })},
      {"prepend", syncHandler([](const CommandCall& call) { return addItems(call, 0); })},
      {"insert", syncHandler([](const CommandCall& call) {
         auto position = call.arg<std::size_t>("position");
         if (!position) return CommandReply::error(position.error());
         return addItems(call, *position);
       })},
      {"remove", onMenu(kContainers, [](const CommandCall& call, MenuObject& menu) {
         auto raw = call.arg<Json>("item");
         if (!raw) return CommandReply::error(raw.error());
         auto ref = decodeItemRef(*raw);
         if (!ref) return CommandReply::error(ref.error());
         auto it = std::find_if(menu.children.begin(), menu.children.end(),
                                [&](const MenuPtr& child) { return child->rid == ref->rid; });
         if (it == menu.children.end()) {
           if (!findMenu(call, ref->rid)) return CommandReply::error(invalidResourceText(ref->rid));
           return CommandReply::error("the resource id " + std::to_string(ref->rid) + " is not an item of this menu");
         }
         removeAt(menu, static_cast<std::size_t>(it - menu.children.begin()));
         return CommandReply::ok(nullptr);
       })},
      {"remove_at", onMenu(kContainers, [](const CommandCall& call, MenuObject& menu) {
         auto position = call.arg<std::size_t>("position");
         if (!position) return CommandReply::error(position.error());
         return removeAt(menu, *position);
       })},
      {"items", onMenu(kContainers, [](const CommandCall&, MenuObject& menu) {
         Json out = Json::array();
         for (const auto& child : menu.children) out.push_back(child->reference());
         return CommandReply::ok(out);
       })},
      {"get", onMenu(kContainers, [](const CommandCall& call, MenuObject& menu) {
         auto id = call.arg<std::string>("id");
         if (!id) return CommandReply::error(id.error());
         for (const auto& child : menu.children)
           if (child->id == *id) return CommandReply::ok(child->reference());
         return CommandReply::ok(nullptr);
       })},
      {"popup", onMenu(kContainers, [](const CommandCall& call, MenuObject& menu) {
         auto label = windowArg(call);
         if (!label) return CommandReply::error(label.error());
         auto raw = call.optionalArg<Json>("at");
         if (!raw) return CommandReply::error(raw.error());
         auto at = decodeMenuPoint(raw->value_or(Json(nullptr)));
         if (!at) return CommandReply::error(call.argError("at", at.error()));
         if (!call.runtime.menus().popup(menu.handle, *label, *at)) return CommandReply::error("window not found");
         return CommandReply::ok(nullptr);
       })},
      {"set_as_app_menu", onMenu(
                              {MenuKind::Menu},
                              [state](const CommandCall& call, MenuObject& menu) {
                                // Here the application menu is the menu bar of every window
                                // that has no menu of its own.
                                MenuPtr previous = state->appMenu.lock();
                                MenuPtr self = findMenu(call, menu.rid);
                                state->appMenu = self;
                                for (const auto& label : call.runtime.windows().windowLabels()) {
                                  auto own = state->windowMenus.find(label);
                                  if (own == state->windowMenus.end() || own->second.expired())
                                    call.runtime.menus().setWindowMenu(label, menu.handle);
                                }
                                return CommandReply::ok(menuAnswer(previous));
                              },
                              false)},
      {"set_as_window_menu", onMenu(
                                 {MenuKind::Menu},
                                 [state](const CommandCall& call, MenuObject& menu) {
                                   auto label = windowArg(call);
                                   if (!label) return CommandReply::error(label.error());
                                   if (!call.runtime.menus().setWindowMenu(*label, menu.handle))
                                     return CommandReply::error("window not found");
                                   auto& own = state->windowMenus[*label];
                                   MenuPtr previous = own.lock();
                                   own = findMenu(call, menu.rid);
                                   return CommandReply::ok(menuAnswer(previous));
                                 },
                                 false)},
      {"set_as_windows_menu_for_nsapp", syncHandler([](const CommandCall& call) {
         auto rid = call.arg<std::uint32_t>("rid");
         return rid ? CommandReply::ok(nullptr) : CommandReply::error(rid.error());
       })},
      {"set_as_help_menu_for_nsapp", syncHandler([](const CommandCall& call) {
         auto rid = call.arg<std::uint32_t>("rid");
         return rid ? CommandReply::ok(nullptr) : CommandReply::error(rid.error());
       })},
      {"text", onMenu(kItems, [](const CommandCall&, MenuObject& item) { return CommandReply::ok(item.text); })},
      {"set_text", onMenu(kItems, [](const CommandCall& call, MenuObject& item) {
         auto text = call.arg<std::string>("text");
         if (!text) return CommandReply::error(text.error());
         item.text = *text;
         item.runtime.menus().setText(item.handle, item.text);
         return CommandReply::ok(nullptr);
       })},
      {"is_enabled",
       onMenu(kItems, [](const CommandCall&, MenuObject& item) { return CommandReply::ok(item.enabled); })},
      {"set_enabled", onMenu(kItems, [](const CommandCall& call, MenuObject& item) {
         auto enabled = call.arg<bool>("enabled");
         if (!enabled) return CommandReply::error(enabled.error());
         item.enabled = *enabled;
         item.runtime.menus().setEnabled(item.handle, item.enabled);
         return CommandReply::ok(nullptr);
       })},
      {"set_accelerator", onMenu(kWithAccelerator, [](const CommandCall& call, MenuObject& item) {
         auto text = call.optionalArg<std::string>("accelerator");
         if (!text) return CommandReply::error(text.error());
         std::string toolkit;
         if (*text) {
           auto accelerator = parseAccelerator(**text);
           if (!accelerator) return CommandReply::error(accelerator.error());
           toolkit = accelerator->toolkitText();
         }
         item.runtime.menus().setAccelerator(item.handle, toolkit);
         return CommandReply::ok(nullptr);
       })},
      {"is_checked", onMenu(
                         {MenuKind::Check},
                         [](const CommandCall&, MenuObject& item) { return CommandReply::ok(item.checked); }, false)},
      {"set_checked", onMenu(
                          {MenuKind::Check},
                          [](const CommandCall& call, MenuObject& item) {
                            auto checked = call.arg<bool>("checked");
                            if (!checked) return CommandReply::error(checked.error());
                            item.checked = *checked;
                            item.runtime.menus().setChecked(item.handle, item.checked);
                            return CommandReply::ok(nullptr);
                          },
                          false)},
      {"set_icon", onMenu({MenuKind::Icon}, [](const CommandCall& call, MenuObject& item) {
         auto raw = call.optionalArg<Json>("icon");
         if (!raw) return CommandReply::error(raw.error());
         auto rid = decodeImageArg(raw->value_or(Json(nullptr)));
         if (!rid) return CommandReply::error(rid.error());
         std::optional<MenuIcon> icon;
         if (*rid) {
           auto pixels = iconOf(call, **rid);
           if (!pixels) return CommandReply::error(pixels.error());
           icon = std::move(pixels).value();
         }
         item.runtime.menus().setIcon(item.handle, icon);
         return CommandReply::ok(nullptr);
       })},
  };
  return module;
}

}  // namespace trellune
