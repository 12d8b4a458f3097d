/*
 * Keeps the page's menus as a graph of shared objects, each with a native node behind it in the
 * menu host. Commands that create or add items go through Builder; those wrapped by onMenu first
 * find one object by resource id, check its kind and then run on it. Adding or removing an item
 * changes the object's children and the native children at the same position, so both keep one
 * order. Resource tables and parent menus own the objects, while the module's state refers to them
 * weakly.
 */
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
#include "modules/menu_graph.hpp"
#include "modules/menu_options.hpp"
#include "modules/resources.hpp"
#include "modules/window.hpp"

namespace trellune {
namespace {

using Json = nlohmann::json;

// One menu or menu item. Its native node lives as long as the object; a
// menu holds its items, so an item closed by the page stays in the menus
// that show it until they go too.
class MenuObject final : public Resource {
 public:
  // Makes only the object; Builder::build creates the native node afterwards and fills in
  // `handle`.
  MenuObject(ShellRuntime& runtime, MenuKind kind, std::uint32_t rid, std::string id)
      : runtime(runtime), kind(kind), rid(rid), id(std::move(id)) {}
  // A child can outlive this menu when a table or another menu still holds it, so its plain
  // pointer back to this menu has to go first. The loop runs once per place, which clears both
  // entries of an item that is shown here twice.
  ~MenuObject() override {
    for (const auto& child : children) child->forgetParent(this);
    if (handle != 0) runtime.menus().destroy(handle);
  }
  MenuObject(const MenuObject&) = delete;
  MenuObject& operator=(const MenuObject&) = delete;

  // Removes one entry only, since `parents` has one per place: an item shown twice in a menu and
  // removed from one place must keep the other entry. A parent that is not listed changes nothing.
  void forgetParent(const MenuObject* parent) {
    auto it = std::find(parents.begin(), parents.end(), parent);
    if (it != parents.end()) parents.erase(it);
  }

  // The form in which the page receives an item. One with resource id 7 that was given no id of
  // its own starts with 7 and "7", followed by the name of its kind.
  Json reference() const { return Json::array({rid, id, menuKindName(kind)}); }

  // A plain reference that the destructor still uses, so the runtime has to outlive every menu
  // object.
  ShellRuntime& runtime;
  const MenuKind kind;
  const std::uint32_t rid;
  const std::string id;
  // Zero until the native node exists; the destructor then has nothing to destroy.
  MenuHandle handle = 0;
  // The text before parseMenuText, which is what the page reads back; the native node gets the
  // parsed form.
  std::string text;
  bool enabled = true;
  // Written by set_checked and also by the activation handler, so it follows the user's clicks as
  // well.
  bool checked = false;
  std::optional<BridgeChannel> channel;  // ends when the object goes
  // An index here is also the native position of the child, so the two lists must change together.
  std::vector<std::shared_ptr<MenuObject>> children;
  // The menus that show it, once per place; they hold it, so they outlive
  // their entry here.
  std::vector<MenuObject*> parents;
};

using MenuPtr = std::shared_ptr<MenuObject>;

using Memo = menu_graph::Memo<MenuObject>;

// What the module remembers across calls: the menu each window shows as its
// own, and the application menu.
struct MenuState {
  // Weak, so being a window's menu does not keep an object alive. An expired entry counts as no
  // menu of its own when the application menu is set.
  std::map<std::string, std::weak_ptr<MenuObject>, std::less<>> windowMenus;
  std::weak_ptr<MenuObject> appMenu;
};

// These lists say which kinds a command accepts; menuArg also names them, in this order, in its
// error text.
const std::vector<MenuKind> kContainers = {MenuKind::Menu, MenuKind::Submenu};
const std::vector<MenuKind> kItems = {MenuKind::MenuItem, MenuKind::Submenu, MenuKind::Predefined, MenuKind::Check,
                                      MenuKind::Icon};
const std::vector<MenuKind> kWithAccelerator = {MenuKind::MenuItem, MenuKind::Check, MenuKind::Icon};
const std::vector<MenuKind> kMenus = {MenuKind::Menu};
const std::vector<MenuKind> kChecks = {MenuKind::Check};
const std::vector<MenuKind> kIcons = {MenuKind::Icon};

std::string kindText(MenuKind kind) { return std::string(menuKindName(kind)); }

// Fills in the first "{name}" only, and 6 is the length of that mark: "About {name}" with the
// product "Demo" gives "About Demo". A text without the mark comes back unchanged.
std::string replaceName(std::string_view text, std::string_view product) {
  std::string out(text);
  if (auto at = out.find("{name}"); at != std::string::npos) out.replace(at, 6, product);
  return out;
}

// Null stands for no menu, such as a previous menu that was never set or has since gone.
Json menuAnswer(const MenuPtr& menu) { return menu ? Json::array({menu->rid, menu->id}) : Json(nullptr); }

// A value decoded from the argument `key`; its failure is the bridge's
// argument-error text.
template <class T>
Result<T> argument(const CommandCall& call, std::string_view key, Result<T> decoded) {
  if (!decoded) return call.argError(key, std::move(decoded).failure());
  return decoded;
}

// The image named by `rid` as native icon pixels.
Result<MenuIcon> iconOf(const CommandCall& call, std::uint32_t rid) {
  auto image =
      std::dynamic_pointer_cast<ImageResource>(call.runtime.resources().find(rid, call.windowLabel, call.webviewLabel));
  if (!image) return fail(invalidResourceText(rid));
  // The icon has a Bytes member of its own, so it does not refer back to the image resource.
  return MenuIcon{image->rgba(), image->width(), image->height()};
}

// Null also when the id names a resource that is not a menu object, such as an image; callers
// report both cases with the same text.
MenuPtr findMenu(const CommandCall& call, std::uint32_t rid) {
  return std::dynamic_pointer_cast<MenuObject>(call.runtime.resources().find(rid, call.windowLabel, call.webviewLabel));
}

std::string wrongKindText(std::uint32_t rid, MenuKind actual, MenuKind named) {
  return "the resource id " + std::to_string(rid) + " is a " + kindText(actual) + ", not a " + kindText(named);
}

// The menu object named by `rid`, checked against the call's `kind` (when
// `withKind`) and against the kinds the command applies to.
Result<MenuPtr> menuArg(const CommandCall& call, const std::vector<MenuKind>& applies, bool withKind) {
  TRELLUNE_TRY(auto rid, call.arg<std::uint32_t>("rid"));
  MenuPtr menu = findMenu(call, rid);
  if (!menu) return fail(invalidResourceText(rid));
  // Without `withKind` the call's `kind` is not read, and only the list of accepted kinds decides.
  if (withKind) {
    TRELLUNE_TRY(auto raw, call.arg<Json>("kind"));
    TRELLUNE_TRY(auto kind, argument(call, "kind", parseMenuKind(raw)));
    // A call that names the wrong kind for the object fails here, even if the command would accept
    // the object's real kind.
    if (kind != menu->kind) return fail(wrongKindText(rid, menu->kind, kind));
  }
  if (std::find(applies.begin(), applies.end(), menu->kind) == applies.end()) {
    std::string names;
    for (auto kind : applies) names += (names.empty() ? "" : " or ") + kindText(kind);
    return fail("`" + std::string(call.command) + "` applies to " + names + ", but the resource id " +
                std::to_string(rid) + " is a " + kindText(menu->kind));
  }
  return menu;
}

MenuNodeKind nodeKind(const ItemOptions& options) {
  switch (options.kind) {
    case MenuKind::Menu:
      return MenuNodeKind::Menu;
    case MenuKind::Submenu:
      return MenuNodeKind::Submenu;
    case MenuKind::Check:
      return MenuNodeKind::Check;
    case MenuKind::Icon:
      return MenuNodeKind::Icon;
    case MenuKind::Predefined:
      // A predefined item is an ordinary native item that gets its behaviour from a role; only the
      // separator has a node kind of its own.
      return options.predefined != nullptr && options.predefined->separator ? MenuNodeKind::Separator
                                                                            : MenuNodeKind::Item;
    case MenuKind::MenuItem:
      break;
  }
  return MenuNodeKind::Item;
}

// Builds menu objects for one call; everything it made goes into the web
// view's resource table only once the whole call has succeeded.
class Builder {
 public:
  // The builder refers to the call without copying it, so it must not outlive the handler that
  // made it.
  explicit Builder(const CommandCall& call) : call_(call) {}

  Result<MenuPtr> build(const ItemOptions& options, const Json& handler) {
    auto& runtime = call_.runtime;
    // The channel, the icon and the About details are decoded before an id is taken or a node
    // created, so a bad value among them leaves nothing of this item to undo.
    std::optional<BridgeChannel> channel;
    if (!handler.is_null()) {
      TRELLUNE_TRY(auto made, BridgeChannel::fromArgument(handler, call_));
      channel = std::move(made);
    }
    std::optional<MenuIcon> icon;
    // An icon given for any other kind is ignored.
    if (options.kind == MenuKind::Icon && options.icon) {
      TRELLUNE_TRY(icon, iconOf(call_, *options.icon));
    }
    const PredefinedItem* predefined = options.kind == MenuKind::Predefined ? options.predefined : nullptr;
    AboutInfo about;
    if (predefined != nullptr && predefined->role == MenuRole::About) {
      TRELLUNE_TRY(about, aboutInfo(options.about));
    }

    // The id is taken first because it also serves as the default text id: an item with resource
    // id 12 and no id of its own gets "12".
    const std::uint32_t rid = runtime.resources().nextId();
    auto menu = std::make_shared<MenuObject>(runtime, options.kind, rid, options.id.value_or(std::to_string(rid)));
    menu->channel = std::move(channel);
    menu->enabled = options.enabled;
    menu->checked = options.kind == MenuKind::Check && options.checked;
    menu->text = options.text;
    // A text from the page wins over the predefined one.
    if (predefined != nullptr && menu->text.empty())
      menu->text = replaceName(predefined->text, runtime.identity().productName);

    // The object owns the native node, and the node's handler refers back to the object. A shared
    // pointer in the handler could keep the object alive for as long as the node exists, and the
    // node is destroyed only when the object goes.
    std::weak_ptr<MenuObject> weak = menu;
    auto& host = runtime.menus();
    menu->handle = host.create(nodeKind(options), predefined != nullptr ? predefined->role : MenuRole::None,
                               [weak](const MenuActivation& activation) {
                                 auto item = weak.lock();
                                 if (!item) return;
                                 // The new state is stored before the page hears of the
                                 // activation, so an is_checked sent in response reads the new
                                 // value.
                                 if (activation.checked) item->checked = *activation.checked;
                                 if (item->channel) item->channel->send(Json(item->id));
                               });
    // Recorded before its items are built, so commit() puts a menu into the table ahead of the
    // items made for it.
    made_.push_back(menu);
    if (options.kind != MenuKind::Menu && !menu->text.empty()) host.setText(menu->handle, parseMenuText(menu->text));
    // Only departures from enabled and unchecked are sent, which relies on the host creating nodes
    // in that state.
    if (!menu->enabled) host.setEnabled(menu->handle, false);
    if (menu->checked) host.setChecked(menu->handle, true);
    // The page's accelerator takes precedence over that of a predefined item, and one given for a
    // Menu or Submenu is dropped. The predefined accelerators are dereferenced straight after
    // parsing, so each must be a valid accelerator text.
    if (options.accelerator && options.kind != MenuKind::Menu && options.kind != MenuKind::Submenu)
      host.setAccelerator(menu->handle, options.accelerator);
    else if (predefined != nullptr && !predefined->accelerator.empty())
      host.setAccelerator(menu->handle, *parseAccelerator(predefined->accelerator));
    if (icon) host.setIcon(menu->handle, icon);
    if (predefined != nullptr && predefined->role == MenuRole::About) host.setAbout(menu->handle, about);

    // build and resolve call each other down the tree of nested items. The whole list is resolved
    // before anything is inserted, so one bad item leaves this menu with none of them.
    TRELLUNE_TRY(auto items, resolve(menu, options.items));
    insert(*menu, 0, items);
    return menu;
  }

  // The items to add to `parent`: existing ones, checked, and new ones.
  Result<std::vector<MenuPtr>> resolve(const MenuPtr& parent, const std::vector<NestedItem>& nested) {
    Memo depths;
    // A menu still being built has no parents, so its depth counts from itself. The resolve call
    // for the menu around it later checks the height of the finished item, which covers the full
    // tree.
    const std::size_t parentDepth = menu_graph::depth(*parent, depths);
    // Kept across the loop so that heights found for one item can serve the next.
    Memo heights;
    std::vector<MenuPtr> out;
    for (const auto& element : nested) {
      MenuPtr item;
      if (element.created) {
        // A nested new item brings its own handler and thus its own channel, apart from that of
        // the menu around it.
        TRELLUNE_TRY(item, build(*element.created, element.created->handler));
      } else {
        TRELLUNE_TRY(item, existing(*parent, *element.existing));
      }
      // The parent's depth and the item's height add up: depth 2 with an item of height 3 makes 5.
      // A sum equal to the limit is still accepted.
      if (parentDepth + menu_graph::height(*item, heights) > kMaxMenuDepth) return menuTooDeep();
      out.push_back(std::move(item));
    }
    // The list is checked as a whole, because items that would each fit alone can be too many
    // together.
    TRELLUNE_CHECK(menu_graph::checkPlaces(*parent, out));
    return out;
  }

  static void insert(MenuObject& parent, std::size_t position, const std::vector<MenuPtr>& items) {
    // A position past the end means the end. It then moves on with each item, which keeps their
    // order: A and B put at 1 into [x, y] give [x, A, B, y].
    position = std::min(position, parent.children.size());
    for (const auto& item : items) {
      parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(position), item);
      // One entry for each place, to match the single entry that forgetParent takes away.
      item->parents.push_back(&parent);
      parent.runtime.menus().insertChild(parent.handle, position, item->handle);
      ++position;
    }
  }

  // Puts what was made into the invoking web view's table.
  void commit() {
    // Callers reach this only after their last step that can fail, so the page never holds an id
    // from a call that was refused.
    auto& table = call_.runtime.resources().webview(call_.webviewLabel);
    for (auto& menu : made_) table.insert(menu->rid, menu);
    made_.clear();
  }

 private:
  // An existing item that may go into `parent`.
  Result<MenuPtr> existing(const MenuObject& parent, const ItemRef& ref) const {
    MenuPtr item = findMenu(call_, ref.rid);
    if (!item) return fail(invalidResourceText(ref.rid));
    if (item->kind != ref.kind) return fail(wrongKindText(ref.rid, item->kind, ref.kind));
    if (item->kind == MenuKind::Menu)
      return fail("the Menu " + std::to_string(ref.rid) + " cannot be an item of another menu; use a Submenu");
    // If `parent` can be reached from the item, adding it would close a cycle: the shared pointers
    // would keep each other alive, and the menu would contain itself without end.
    if (item.get() == &parent || menu_graph::reaches(*item, parent))
      return fail("the " + kindText(item->kind) + " " + std::to_string(ref.rid) +
                  " cannot be an item of itself or of one of its own submenus");
    return item;
  }

  // The About item's dialog: the identity's name and version unless the
  // page gives its own.
  Result<AboutInfo> aboutInfo(const AboutOptions& options) const {
    const auto& identity = call_.runtime.identity();
    AboutInfo about;
    // For the name and the version an empty text counts as not given. The other texts stay empty
    // and are left out of the dialog.
    about.name = options.name.empty() ? std::string(identity.productName) : options.name;
    about.version = options.version.empty() ? std::string(identity.version) : options.version;
    about.comments = options.comments;
    about.copyright = options.copyright;
    about.website = options.website;
    if (options.icon) {
      TRELLUNE_TRY(about.icon, iconOf(call_, *options.icon));
    }
    return about;
  }

  const CommandCall& call_;
  // Holds the new objects until commit(). When a call fails, the builder lets go of them, and
  // their destructors remove the native nodes and the entries in the `parents` of existing items.
  std::vector<MenuPtr> made_;
};

// Refuses to show a menu that fills too many places. Every insertion keeps
// each menu within the bound already; this states it where widgets are made.
Status checkShowable(const MenuObject& menu) {
  Memo memo;
  if (menu_graph::places(menu, memo) > kMaxMenuPlaces) return menuTooLarge();
  return okStatus();
}

// A menu bar that fits this platform: the window and editing actions that
// act on the window and its web view, and the About dialog.
const Json& defaultMenuOptions() {
  // Parsed once, on first use, and then decoded like options from a page, so the names used here
  // must be ones that decodeItemOptions accepts.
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

// Builds a new menu from its options and keeps it in the web view's table.
CommandReply made(const CommandCall& call, const ItemOptions& options, const Json& handler) {
  Builder builder(call);
  TRELLUNE_TRY(auto menu, builder.build(options, handler));
  builder.commit();
  return CommandReply::ok(menuAnswer(menu));
}

CommandReply newMenu(const CommandCall& call) {
  TRELLUNE_TRY(auto rawKind, call.arg<Json>("kind"));
  TRELLUNE_TRY(auto kind, argument(call, "kind", parseMenuKind(rawKind)));
  TRELLUNE_TRY(auto rawOptions, call.optionalArg<Json>("options"));
  // The kind is decoded first because it decides how the options are read. Options that are absent
  // go in as null.
  TRELLUNE_TRY(auto options, argument(call, "options", decodeItemOptions(kind, rawOptions.value_or(Json(nullptr)))));
  TRELLUNE_TRY(auto handler, call.optionalArg<Json>("handler"));
  return made(call, options, handler.value_or(Json(nullptr)));
}

CommandReply createDefault(const CommandCall& call) {
  TRELLUNE_TRY(auto options, decodeItemOptions(MenuKind::Menu, defaultMenuOptions()));
  // With a null handler the top menu gets no channel.
  return made(call, options, nullptr);
}

// append, prepend and insert: `position` is where the first new item goes,
// the end when none.
CommandReply addItems(const CommandCall& call, std::optional<std::size_t> position) {
  TRELLUNE_TRY(auto menu, menuArg(call, kContainers, true));
  TRELLUNE_TRY(auto raw, call.arg<Json>("items"));
  TRELLUNE_TRY(auto nested, argument(call, "items", decodeNestedItems(raw)));
  Builder builder(call);
  // Resolving everything before the first insertion means that a failure leaves this menu as it
  // was.
  TRELLUNE_TRY(auto items, builder.resolve(menu, nested));
  // The end is measured only now, after the new items have been built.
  Builder::insert(*menu, position.value_or(menu->children.size()), items);
  builder.commit();
  return CommandReply::ok(nullptr);
}

CommandReply append(const CommandCall& call) { return addItems(call, std::nullopt); }
CommandReply prepend(const CommandCall& call) { return addItems(call, 0); }
CommandReply insertItems(const CommandCall& call) {
  TRELLUNE_TRY(auto position, call.arg<std::size_t>("position"));
  return addItems(call, position);
}

CommandReply removeAt(MenuObject& menu, std::size_t position) {
  // A position past the end is not an error: the page gets null, meaning nothing was removed.
  if (position >= menu.children.size()) return CommandReply::ok(nullptr);
  // This copy keeps the item alive after the erase below. The menu may have been its last holder,
  // and both the native removal and the reply still need it.
  MenuPtr item = menu.children[position];
  menu.children.erase(menu.children.begin() + static_cast<std::ptrdiff_t>(position));
  item->forgetParent(&menu);
  // The host finds the child by position, so this must be the index that was just erased from
  // `children`.
  menu.runtime.menus().removeChild(menu.handle, position);
  return CommandReply::ok(item->reference());
}

// The window a command addresses: `window` when given and not empty, else
// the invoking window.
Result<std::string> windowArg(const CommandCall& call) {
  TRELLUNE_TRY(auto label, call.optionalArg<std::string>("window"));
  if (!label || label->empty()) return std::string(call.windowLabel);
  return std::move(*label);
}

// Commands on one menu object; the module's state is there for those that
// need it.
using MenuCommand = CommandReply (*)(const CommandCall&, MenuObject&, MenuState&);

CommandReply removeItem(const CommandCall& call, MenuObject& menu, MenuState&) {
  TRELLUNE_TRY(auto raw, call.arg<Json>("item"));
  TRELLUNE_TRY(auto ref, argument(call, "item", decodeItemRef(raw)));
  // Only the resource id is compared. Of an item shown here more than once, the first place is the
  // one removed.
  auto it = std::find_if(menu.children.begin(), menu.children.end(),
                         [&](const MenuPtr& child) { return child->rid == ref.rid; });
  if (it == menu.children.end()) {
    // Tells an id that names no menu object apart from an item that exists but is not in this
    // menu.
    if (!findMenu(call, ref.rid)) return CommandReply::error(invalidResourceText(ref.rid));
    return CommandReply::error("the resource id " + std::to_string(ref.rid) + " is not an item of this menu");
  }
  removeAt(menu, static_cast<std::size_t>(it - menu.children.begin()));
  // Answers null, where remove_at answers with the item it took out.
  return CommandReply::ok(nullptr);
}

CommandReply removeAtPosition(const CommandCall& call, MenuObject& menu, MenuState&) {
  TRELLUNE_TRY(auto position, call.arg<std::size_t>("position"));
  return removeAt(menu, position);
}

CommandReply listItems(const CommandCall&, MenuObject& menu, MenuState&) {
  Json out = Json::array();
  for (const auto& child : menu.children) out.push_back(child->reference());
  return CommandReply::ok(out);
}

CommandReply getItem(const CommandCall& call, MenuObject& menu, MenuState&) {
  TRELLUNE_TRY(auto id, call.arg<std::string>("id"));
  // Looks at the direct items only and not inside submenus. Ids given by the page may repeat; the
  // first match is returned.
  for (const auto& child : menu.children)
    if (child->id == id) return CommandReply::ok(child->reference());
  return CommandReply::ok(nullptr);
}

CommandReply popup(const CommandCall& call, MenuObject& menu, MenuState&) {
  TRELLUNE_TRY(auto label, windowArg(call));
  TRELLUNE_TRY(auto raw, call.optionalArg<Json>("at"));
  TRELLUNE_TRY(auto at, argument(call, "at", decodeMenuPoint(raw.value_or(Json(nullptr)))));
  TRELLUNE_CHECK(checkShowable(menu));
  if (!call.runtime.menus().popup(menu.handle, label, at)) return CommandReply::error(kWindowNotFound);
  return CommandReply::ok(nullptr);
}

// Here the application menu is the menu bar of every window that has no
// menu of its own.
CommandReply setAsAppMenu(const CommandCall& call, MenuObject& menu, MenuState& state) {
  TRELLUNE_CHECK(checkShowable(menu));
  // Locked before the assignment below, so that the reply can name the menu being replaced.
  MenuPtr previous = state.appMenu.lock();
  // The command receives a plain reference, so the object is looked up again for a pointer that
  // the weak reference can be made from.
  state.appMenu = findMenu(call, menu.rid);
  for (const auto& label : call.runtime.windows().windowLabels()) {
    auto own = state.windowMenus.find(label);
    // A window whose own menu has gone is treated like one that never had any.
    if (own == state.windowMenus.end() || own->second.expired()) call.runtime.menus().setWindowMenu(label, menu.handle);
  }
  return CommandReply::ok(menuAnswer(previous));
}

CommandReply setAsWindowMenu(const CommandCall& call, MenuObject& menu, MenuState& state) {
  TRELLUNE_TRY(auto label, windowArg(call));
  TRELLUNE_CHECK(checkShowable(menu));
  // The host is asked first, so an unknown window ends the call before the map access below can
  // create an entry for its label.
  if (!call.runtime.menus().setWindowMenu(label, menu.handle)) return CommandReply::error(kWindowNotFound);
  auto& own = state.windowMenus[label];
  MenuPtr previous = own.lock();
  own = findMenu(call, menu.rid);
  return CommandReply::ok(menuAnswer(previous));
}

// The two menus another platform's application bar has; only `rid` is read.
CommandReply readRidOnly(const CommandCall& call) {
  // Decoded only so that a missing or malformed id fails the call; the id need not name an
  // existing menu.
  TRELLUNE_TRY(auto rid, call.arg<std::uint32_t>("rid"));
  (void)rid;
  return CommandReply::ok(nullptr);
}

CommandReply text(const CommandCall&, MenuObject& item, MenuState&) { return CommandReply::ok(item.text); }

CommandReply setText(const CommandCall& call, MenuObject& item, MenuState&) {
  TRELLUNE_TRY(item.text, call.arg<std::string>("text"));
  // The page's text is kept with its marks, and only the native node gets the parsed form.
  item.runtime.menus().setText(item.handle, parseMenuText(item.text));
  return CommandReply::ok(nullptr);
}

// The flags of an item that the page reads and sets, each by the argument
// of its name.
struct EnabledFlag {
  static constexpr std::string_view key = "enabled";
  // Pointers to members tie the argument's name, the object's field and the host call together, so
  // that readFlag and setFlag serve both flags.
  static constexpr bool MenuObject::*field = &MenuObject::enabled;
  static constexpr void (MenuHost::*show)(MenuHandle, bool) = &MenuHost::setEnabled;
};
struct CheckedFlag {
  static constexpr std::string_view key = "checked";
  static constexpr bool MenuObject::*field = &MenuObject::checked;
  static constexpr void (MenuHost::*show)(MenuHandle, bool) = &MenuHost::setChecked;
};

template <class Flag>
CommandReply readFlag(const CommandCall&, MenuObject& item, MenuState&) {
  // Reads the object and not the native node, so everything that changes the flag must also write
  // the field.
  return CommandReply::ok(item.*Flag::field);
}

template <class Flag>
CommandReply setFlag(const CommandCall& call, MenuObject& item, MenuState&) {
  TRELLUNE_TRY(item.*Flag::field, call.arg<bool>(Flag::key));
  (item.runtime.menus().*Flag::show)(item.handle, item.*Flag::field);
  return CommandReply::ok(nullptr);
}

CommandReply setAccelerator(const CommandCall& call, MenuObject& item, MenuState&) {
  TRELLUNE_TRY(auto text, call.optionalArg<std::string>("accelerator"));
  // Stays empty when the page gives no accelerator, which makes the host remove the present one.
  std::optional<Accelerator> accelerator;
  if (text) {
    TRELLUNE_TRY(accelerator, argument(call, "accelerator", parseAccelerator(*text)));
  }
  item.runtime.menus().setAccelerator(item.handle, accelerator);
  return CommandReply::ok(nullptr);
}

CommandReply setIcon(const CommandCall& call, MenuObject& item, MenuState&) {
  TRELLUNE_TRY(auto raw, call.optionalArg<Json>("icon"));
  TRELLUNE_TRY(auto rid, argument(call, "icon", decodeImageArg(raw.value_or(Json(nullptr)))));
  // Stays empty when no image is named, and the host is then given no icon.
  std::optional<MenuIcon> icon;
  if (rid) {
    TRELLUNE_TRY(icon, iconOf(call, *rid));
  }
  item.runtime.menus().setIcon(item.handle, icon);
  return CommandReply::ok(nullptr);
}

// Which objects a command on one menu object applies to, and whether the
// call names the object's kind.
struct Applies {
  // Refers to one of the constant lists above; onMenu copies the list into its handler.
  const std::vector<MenuKind>& kinds;
  bool withKind = true;
};

CommandHandler onMenu(Applies applies, MenuCommand command, std::shared_ptr<MenuState> state) {
  return syncHandler([kinds = applies.kinds, withKind = applies.withKind, command,
                      state = std::move(state)](const CommandCall& call) -> CommandReply {
    // The shared pointer lasts until the command returns, so the object stays alive even if the
    // command drops its other holders.
    TRELLUNE_TRY(auto menu, menuArg(call, kinds, withKind));
    return command(call, *menu, *state);
  });
}

}  // namespace

Module menuModule() {
  // Shared by the handlers, because set_as_app_menu has to see the window menus that
  // set_as_window_menu records.
  auto state = std::make_shared<MenuState>();
  const Applies containers{kContainers};
  const Applies items{kItems};
  // `kind` is not read for these commands; the object found must simply be of the one accepted
  // kind.
  const Applies menus{kMenus, false};
  const Applies checks{kChecks, false};
  Module module;
  module.name = "menu";
  module.commands = {
      {"new", syncHandler(newMenu)},
      {"create_default", syncHandler(createDefault)},
      {"append", syncHandler(append)},
      {"prepend", syncHandler(prepend)},
      {"insert", syncHandler(insertItems)},
      {"remove", onMenu(containers, removeItem, state)},
      {"remove_at", onMenu(containers, removeAtPosition, state)},
      {"items", onMenu(containers, listItems, state)},
      {"get", onMenu(containers, getItem, state)},
      {"popup", onMenu(containers, popup, state)},
      {"set_as_app_menu", onMenu(menus, setAsAppMenu, state)},
      {"set_as_window_menu", onMenu(menus, setAsWindowMenu, state)},
      {"set_as_windows_menu_for_nsapp", syncHandler(readRidOnly)},
      {"set_as_help_menu_for_nsapp", syncHandler(readRidOnly)},
      {"text", onMenu(items, text, state)},
      {"set_text", onMenu(items, setText, state)},
      {"is_enabled", onMenu(items, readFlag<EnabledFlag>, state)},
      {"set_enabled", onMenu(items, setFlag<EnabledFlag>, state)},
      {"set_accelerator", onMenu({kWithAccelerator}, setAccelerator, state)},
      {"is_checked", onMenu(checks, readFlag<CheckedFlag>, state)},
      {"set_checked", onMenu(checks, setFlag<CheckedFlag>, state)},
      {"set_icon", onMenu({kIcons}, setIcon, state)},
  };
  return module;
}

}  // namespace trellune
