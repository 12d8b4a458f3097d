// The `menu` module against a recording menu host: the native tree follows
// the commands, errors say what was wrong, activations reach the item's
// channel, and menus go with their resources.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "bridge/runtime.hpp"
#include "modules/image.hpp"
#include "modules/menu.hpp"
#include "modules/resources.hpp"
#include "tests/unit/module_harness.hpp"

namespace trellune {
namespace {

using Json = nlohmann::json;

// One window "main" with one web view "main", and native menus kept as data.
class FakeShell final : public WindowHost, public WebviewHost, public MenuHost {
 public:
  // What the module has told the host about one native item. The setters overwrite these fields in
  // place, so a test compares the final state and not the sequence of calls.
  struct Node {
    MenuNodeKind kind;
    MenuRole role;
    // The callback the module hands over at creation. Tests call it directly to play the part of a
    // user choosing the item.
    MenuActivated activated;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<Accelerator> accelerator;
    // Records whether a picture is set, not its pixels.
    bool icon = false;
    // Children are handles, not owned nodes, so one submenu can sit in several places, or twice
    // under the same parent, while it has a single entry in `nodes`.
    std::vector<MenuHandle> children;
  };
  // Holds the live native objects: `create` adds an entry and `destroy` erases it, so its size
  // tells whether a refused or finished command left something behind. References into a std::map
  // survive later insertions, which lets tests keep a node reference while they run more commands.
  std::map<MenuHandle, Node> nodes;
  // The menu bar of each window by label. A missing key means no bar was ever set; an empty
  // optional means it was cleared or its menu destroyed.
  std::map<std::string, std::optional<MenuHandle>> bars;
  struct Popup {
    MenuHandle menu;
    std::string window;
    std::optional<MenuPoint> at;
  };
  // Accepted popups in call order; a call for an unknown window is refused before it is recorded.
  std::vector<Popup> popups;
  // Channel messages reach the page as scripts, so this list is where tests look for activations
  // and channel ends, oldest first.
  std::vector<std::string> scripts;

  // The texts of a node's children, in order.
  std::vector<std::string> texts(MenuHandle handle) const {
    std::vector<std::string> out;
    // `at` throws when a child handle no longer exists, so a menu that still lists a destroyed
    // item fails the test instead of giving a shorter list.
    for (auto child : nodes.at(handle).children) out.push_back(nodes.at(child).text);
    return out;
  }

  // WindowHost.
  std::vector<std::string> windowLabels() const override { return {"main"}; }
  std::optional<WindowState> windowState(std::string_view) const override { return std::nullopt; }
  std::optional<Monitor> currentMonitor(std::string_view) const override { return std::nullopt; }
  std::optional<Monitor> primaryMonitor() const override { return std::nullopt; }
  std::optional<Monitor> monitorFromPoint(double, double) const override { return std::nullopt; }
  std::vector<Monitor> availableMonitors() const override { return {}; }
  CursorPosition cursorPosition() const override { return {}; }
  void setMaximized(std::string_view, bool) override {}
  // WebviewHost.
  std::vector<WebviewInfo> webviews() const override { return {{"main", "main"}}; }
  std::optional<WebviewBounds> webviewBounds(std::string_view) const override { return std::nullopt; }
  // Nothing is run; the text is kept for the tests to search.
  void evaluateScript(std::string_view, const std::string& script) override { scripts.push_back(script); }
  // MenuHost.
  MenuHandle create(MenuNodeKind kind, MenuRole role, MenuActivated activated) override {
    // Handles start at 1 and are not reused after a destroy, so 0 is free to mean "no menu" and a
    // stale handle cannot match a newer node.
    nodes[++last_] = Node{kind, role, std::move(activated)};
    return last_;
  }
  void destroy(MenuHandle menu) override {
    // `erase` answers 0 for a handle that is already gone, which turns a double destroy into a
    // test failure that names the handle.
    EXPECT_EQ(nodes.erase(menu), 1u) << "destroyed twice: " << menu;
    // A window must not go on pointing at a destroyed menu, so its bar is emptied here. Child
    // lists of other nodes are left alone: taking an item out of its parents is the caller's job,
    // done through `removeChild`.
    for (auto& [window, bar] : bars)
      if (bar == menu) bar.reset();
  }
  // The setters look nodes up with `at`, so a call with a destroyed handle throws instead of
  // quietly making an empty node, as `operator[]` would.
  void setText(MenuHandle item, const MenuText& text) override { nodes.at(item).text = text.text; }
  void setEnabled(MenuHandle item, bool enabled) override { nodes.at(item).enabled = enabled; }
  void setChecked(MenuHandle item, bool checked) override { nodes.at(item).checked = checked; }
  void setAccelerator(MenuHandle item, const std::optional<Accelerator>& accelerator) override {
    nodes.at(item).accelerator = accelerator;
  }
  void setIcon(MenuHandle item, const std::optional<MenuIcon>& icon) override {
    nodes.at(item).icon = icon.has_value();
  }
  void setAbout(MenuHandle, const AboutInfo&) override {}
  void insertChild(MenuHandle parent, std::size_t position, MenuHandle child) override {
    auto& children = nodes.at(parent).children;
    // A position equal to the size is allowed and appends. ASSERT leaves the function on failure,
    // so the iterator arithmetic below never goes past the end.
    ASSERT_LE(position, children.size());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(position), child);
  }
  void removeChild(MenuHandle parent, std::size_t position) override {
    auto& children = nodes.at(parent).children;
    // Strictly less here, unlike in `insertChild`: removal needs an existing element, so an empty
    // list refuses position 0.
    ASSERT_LT(position, children.size());
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(position));
  }
  // False means the window does not exist. The module turns that answer into the "window not
  // found" error.
  bool popup(MenuHandle menu, std::string_view window, std::optional<MenuPoint> at) override {
    if (window != "main") return false;
    popups.push_back({menu, std::string(window), at});
    return true;
  }
  bool setWindowMenu(std::string_view window, std::optional<MenuHandle> menu) override {
    if (window != "main") return false;
    bars[std::string(window)] = menu;
    return true;
  }

 private:
  MenuHandle last_ = 0;
};

// Fixture with one fake shell behind a real runtime. `ok` and `error` both go through `call` and
// differ in which outcome they demand, so a test reads as a list of commands with their answers.
class MenuModule : public ::testing::Test {
 protected:
  // One object plays all three hosts, so windows, scripts and menus land in the same record.
  MenuModule() {
    runtime.attachHosts(shell, shell);
    runtime.attachMenus(shell);
  }
  ~MenuModule() override {
    // Resources go first, while the menu host is still attached, because releasing a menu resource
    // has to destroy its native menu through that host. After the detach there would be nobody to
    // tell.
    runtime.resources().clearAll();
    runtime.detachHosts();
  }

  // Takes the module as a parameter because some tests also need the image and resources modules
  // on the same runtime, where they share one table of resource ids.
  CommandReply call(const Module& module, std::string_view command, const Json& args) {
    return testing::callCommand(module, command, args, runtime);
  }
  // The answer of a command that must succeed.
  Json ok(std::string_view command, const Json& args) {
    // The expectation does not stop the test: on an unexpected failure the error text is parsed
    // and returned, and the printed message shows the command with its arguments.
    auto reply = call(menus, command, args);
    EXPECT_FALSE(reply.failed()) << command << " " << args.dump() << ": " << reply.json;
    return Json::parse(reply.json);
  }
  // The error text of a command that must fail.
  std::string error(std::string_view command, const Json& args) {
    auto reply = call(menus, command, args);
    EXPECT_TRUE(reply.failed()) << command << " " << args.dump() << " answered " << reply.json;
    // Errors travel as a JSON string, so the text is unwrapped from its quotes before it is
    // compared.
    return Json::parse(reply.json).get<std::string>();
  }
  // `new` answers [rid, id]; this keeps the rid, which is how later commands name the object. The
  // handler defaults to null, meaning no channel.
  std::uint32_t make(std::string_view kind, const Json& options, const Json& handler = nullptr) {
    return ok("new", {{"kind", kind}, {"options", options}, {"handler", handler}})[0].get<std::uint32_t>();
  }

  // Declared before the runtime so that it is destroyed after it: members go in reverse order, and
  // the runtime holds on to these hosts.
  FakeShell shell;
  ShellRuntime runtime{kIdentity};
  Module menus = menuModule();
  Module resources = resourcesModule();
};

// The first Menu node the fake holds.
MenuHandle rootOf(const FakeShell& shell) {
  // The map is ordered by handle and handles grow, so this finds the oldest Menu still alive. With
  // several menus in a test it is the first one made, not the one in the window. The answer is 0
  // when there is none.
  for (const auto& [handle, node] : shell.nodes)
    if (node.kind == MenuNodeKind::Menu) return handle;
  return 0;
}

// Builds a menu from one nested options object and checks it from both sides: the host's nodes,
// then the references `items` gives the page. The kind follows from the keys: "items" makes a
// Submenu, "checked" a Check, "item" a predefined entry, and plain text a MenuItem.
TEST_F(MenuModule, NewBuildsTheNativeTreeAndItemsAnswersReferences) {
  const Json created = ok("new", {{"kind", "Menu"}, {"options", Json::parse(R"({"id": "bar", "items": [
                                     {"text": "File", "items": [{"id": "open", "text": "Open", "accelerator": "CmdOrCtrl+O"},
                                                                {"text": "Wrap", "checked": true}]},
                                     {"item": "Copy"}, {"item": "Quit"}, {"text": "Off", "enabled": false}]})")}});
  // Stops the test here if the answer has another shape, since the indexing below depends on it.
  ASSERT_TRUE(created.is_array() && created.size() == 2);
  EXPECT_EQ(created[1], "bar");
  const MenuHandle root = rootOf(shell);
  // Predefined items get their text from the module: "Quit" was given without one and comes out
  // with the application name added.
  EXPECT_EQ(shell.texts(root), (std::vector<std::string>{"File", "Copy", "Quit Trellune", "Off"}));
  const auto& file = shell.nodes.at(shell.nodes.at(root).children[0]);
  EXPECT_EQ(file.kind, MenuNodeKind::Submenu);
  const auto& open = shell.nodes.at(file.children[0]);
  // "CmdOrCtrl+O" is stored as the primary modifier plus a lower-case key, so an upper-case letter
  // in the text does not imply Shift.
  EXPECT_EQ(open.accelerator, (Accelerator{.primary = true, .key = "o"}));
  const auto& wrap = shell.nodes.at(file.children[1]);
  // The options never name a kind for this item; the presence of "checked" alone decides it.
  EXPECT_EQ(wrap.kind, MenuNodeKind::Check);
  EXPECT_TRUE(wrap.checked);
  const auto& copy = shell.nodes.at(shell.nodes.at(root).children[1]);
  EXPECT_EQ(copy.role, MenuRole::Copy);
  EXPECT_EQ(copy.accelerator, (Accelerator{.primary = true, .key = "c"}));  // shown as a hint by the host
  EXPECT_FALSE(shell.nodes.at(shell.nodes.at(root).children[3]).enabled);

  // Each entry is a triple [rid, id, kind], so index 2 below is the kind and index 0 feeds the
  // next command.
  const Json items = ok("items", {{"rid", created[0]}, {"kind", "Menu"}});
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0][2], "Submenu");
  EXPECT_EQ(items[1][2], "Predefined");
  EXPECT_EQ(items[3][2], "MenuItem");
  // Every item made inline is a resource of its own.
  const Json fileItems = ok("items", {{"rid", items[0][0]}, {"kind", "Submenu"}});
  EXPECT_EQ(fileItems[0][1], "open");
  EXPECT_EQ(ok("text", {{"rid", fileItems[0][0]}, {"kind", "MenuItem"}}), "Open");
  EXPECT_EQ(ok("is_checked", {{"rid", fileItems[1][0]}}), true);
}

// Checks the exact text for ids that do not exist, ids of another sort of resource, a kind that
// disagrees with the object, and commands that do not apply to the kind. The exact wording matters
// because the page receives it as it stands.
TEST_F(MenuModule, WrongResourceOrKindAnswersWhatWasWrong) {
  const auto menu = make("Menu", nullptr);
  const auto item = make("MenuItem", {{"text", "Plain"}});
  // A valid resource that is not a menu object. The module must refuse it with the same sort of
  // answer as a bad id instead of treating it as an item.
  auto image = call(imageModule(), "new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  const auto imageRid = Json::parse(image.json).get<std::uint32_t>();
  const std::string m = std::to_string(menu);
  const std::string i = std::to_string(item);
  // The texts hold ids given out at run time, so the table is built inside the test after the
  // resources exist.
  const struct {
    const char* command;
    Json args;
    std::string error;
  } cases[] = {
      {"text", {{"rid", 999}, {"kind", "MenuItem"}}, "The resource id 999 is invalid."},
      {"text", {{"rid", imageRid}, {"kind", "MenuItem"}}, invalidResourceText(imageRid)},
      {"text", {{"rid", item}, {"kind", "Check"}}, "the resource id " + i + " is a MenuItem, not a Check"},
      {"text",
       {{"rid", item}, {"kind", "Window"}},
       "invalid args `kind` for command `text`: "
       "unknown menu kind \"Window\", expected Menu, MenuItem, Submenu, Predefined, Check or Icon"},
      {"text",
       {{"rid", menu}, {"kind", "Menu"}},
       "`text` applies to MenuItem or Submenu or Predefined or Check or Icon, but the resource id " + m + " is a Menu"},
      {"append",
       {{"rid", item}, {"kind", "MenuItem"}, {"items", Json::array()}},
       "`append` applies to Menu or Submenu, but the resource id " + i + " is a MenuItem"},
      {"is_checked", {{"rid", item}}, "`is_checked` applies to Check, but the resource id " + i + " is a MenuItem"},
      {"set_checked",
       {{"rid", item}, {"checked", true}},
       "`set_checked` applies to Check, but the resource id " + i + " is a MenuItem"},
      {"set_accelerator",
       {{"rid", item}, {"kind", "MenuItem"}, {"accelerator", "Ctrl+Shift"}},
       "invalid args `accelerator` for command `set_accelerator`: invalid accelerator `Ctrl+Shift`: it has no key"},
      {"set_icon",
       {{"rid", item}, {"kind", "MenuItem"}, {"icon", imageRid}},
       "`set_icon` applies to Icon, but the resource id " + i + " is a MenuItem"},
      {"new",
       {{"kind", "MenuItem"}, {"options", nullptr}, {"handler", "not a channel"}},
       "invalid channel value `not a channel`"},
      {"new", {{"kind", "Icon"}, {"options", {{"icon", 999}}}}, "The resource id 999 is invalid."},
      {"popup", {{"rid", menu}, {"kind", "Menu"}, {"window", "elsewhere"}, {"at", nullptr}}, "window not found"},
      {"set_as_window_menu", {{"rid", menu}, {"window", "elsewhere"}}, "window not found"},
      {"set_as_window_menu",
       {{"rid", item}},
       "`set_as_window_menu` applies to Menu, but the resource id " + i + " is a MenuItem"},
  };
  // `error` also fails the test if a command succeeds, so one pass checks both the refusal and the
  // text.
  for (const auto& c : cases) EXPECT_EQ(error(c.command, c.args), c.error) << c.command << " " << c.args.dump();
  // A failed `new` leaves nothing behind.
  EXPECT_EQ(shell.nodes.size(), 2u);
}

// A bad value is reported in two layers: a prefix that names the argument and the command, then
// what the option parser found wrong. The same parser text therefore appears under `new`,
// `append`, `prepend`, `remove` or `set_icon`.
TEST_F(MenuModule, ArgumentValuesTheMenuOptionsRefuseNameTheArgumentAndTheCommand) {
  const auto menu = make("Menu", nullptr);
  const auto icon = make("Icon", {{"text", "Pictured"}});
  const std::string kinds = "unknown menu kind \"Window\", expected Menu, MenuItem, Submenu, Predefined, Check or Icon";
  // Two cases differ by one pair of brackets: `append` gets an array holding 7, so the element is
  // blamed, while `prepend` gets a bare 7, so the missing array is blamed.
  const struct {
    const char* command;
    Json args;
    std::string error;
  } cases[] = {
      {"new", {{"kind", "Window"}}, "invalid args `kind` for command `new`: " + kinds},
      {"items", {{"rid", menu}, {"kind", "Window"}}, "invalid args `kind` for command `items`: " + kinds},
      {"new",
       {{"kind", "MenuItem"}, {"options", {{"text", 5}}}},
       "invalid args `options` for command `new`: invalid menu item option `text`: expected a string, got number"},
      {"new",
       {{"kind", "MenuItem"}, {"options", "text"}},
       "invalid args `options` for command `new`: invalid menu item options: expected an object, got string"},
      {"append",
       {{"rid", menu}, {"kind", "Menu"}, {"items", {7}}},
       "invalid args `items` for command `append`: invalid menu item 7, expected [rid, kind] or an options object"},
      {"prepend",
       {{"rid", menu}, {"kind", "Menu"}, {"items", 7}},
       "invalid args `items` for command `prepend`: invalid menu item option `items`: expected an array, got number"},
      {"remove",
       {{"rid", menu}, {"kind", "Menu"}, {"item", {1}}},
       "invalid args `item` for command `remove`: invalid menu item reference [1], expected [rid, kind]"},
      {"set_icon",
       {{"rid", icon}, {"kind", "Icon"}, {"icon", true}},
       "invalid args `icon` for command `set_icon`: invalid menu item option `icon`: expected an image resource id, "
       "got boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.command, c.args), c.error) << c.command << " " << c.args.dump();
}

// Submenus can be shared, so a few objects can unfold into a huge menu. The module has to count
// places without walking them one by one, and has to count for the menus above the changed one
// too.
TEST_F(MenuModule, AMenuThatWouldFillTooManyPlacesIsRefusedQuickly) {
  // Each submenu holds the next one twice: 30 levels would fill 2^30 places.
  std::uint32_t next = make("Submenu", {{"text", "bottom"}});
  std::string refused;
  int level = 0;
  // A steady clock, because a change of the system time must not affect the measured span.
  const auto started = std::chrono::steady_clock::now();
  for (; level < 30 && refused.empty(); ++level) {
    const auto outer = make("Submenu", {{"text", "level"}});
    // Uses `call` and not `ok`, since one of these appends is expected to fail and the loop has to
    // find out which.
    auto reply =
        call(menus, "append", {{"rid", outer}, {"kind", "Submenu"}, {"items", {{next, "Submenu"}, {next, "Submenu"}}}});
    if (reply.failed()) refused = Json::parse(reply.json).get<std::string>();
    next = outer;
  }
  EXPECT_EQ(refused,
            "a menu shows at most 10000 places (items and submenus, counted once per place they appear); "
            "this one would show more");
  // The bottom submenu is 1 place and each round gives 2n + 1: 3, 7, 15 and so on. The round with
  // level 11 reaches 8191 and fits; the one with level 12 would reach 16383 and is refused. The
  // loop still increments after the refusal, so it leaves with 13.
  EXPECT_EQ(level, 13) << "2^13 - 1 places fit, 2^14 - 1 do not";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  // Growing a menu from below: a submenu already inside a shown menu bar
  // cannot take what would push the bar past the bound.
  const auto bar = make("Menu", nullptr);
  const auto inner = make("Submenu", {{"text", "inner"}});
  // `inner` appears twice in the bar, so whatever is added to it later counts double for the bar.
  ok("append", {{"rid", bar}, {"kind", "Menu"}, {"items", {{inner, "Submenu"}, {inner, "Submenu"}}}});
  ok("set_as_window_menu", {{"rid", bar}, {"window", nullptr}});
  // Built apart from the bar, so its own growth is held only to its own count. It starts at 1
  // place and after 11 rounds has 2^12 - 1 = 4095, well under the bound.
  std::uint32_t big = make("Submenu", {{"text", "big"}});
  for (int i = 0; i < 11; ++i) {
    const auto outer = make("Submenu", {{"text", "doubled"}});
    ok("append", {{"rid", outer}, {"kind", "Submenu"}, {"items", {{big, "Submenu"}, {big, "Submenu"}}}});
    big = outer;  // 2^(i + 2) - 1 places
  }
  // 4095 places fit once in `inner` (twice in the bar), not twice.
  ok("append", {{"rid", inner}, {"kind", "Submenu"}, {"items", {{big, "Submenu"}}}});
  // With `big` twice, `inner` alone would show 1 + 2 * 4095 = 8191 places, which is allowed. The
  // bar holds `inner` twice and would pass 16000, so the refusal can only come from checking the
  // menus that contain `inner`.
  EXPECT_NE(error("append", {{"rid", inner}, {"kind", "Submenu"}, {"items", {{big, "Submenu"}}}}).find("at most 10000"),
            std::string::npos);
  // Nothing was added, and the shell keeps answering.
  EXPECT_EQ(ok("items", {{"rid", inner}, {"kind", "Submenu"}}).size(), 1u);
}

// A cycle would make the tree endless. The chain is menu, outer, inner; the table tries to put
// outer into itself and into its own descendant, to put a Menu where a Submenu is required, and to
// pass a reference with the wrong kind.
TEST_F(MenuModule, AMenuCannotContainItselfDirectlyOrThroughASubmenu) {
  const auto menu = make("Menu", nullptr);
  const auto outer = make("Submenu", {{"text", "Outer"}});
  const auto inner = make("Submenu", {{"text", "Inner"}});
  ok("append", {{"rid", menu}, {"kind", "Menu"}, {"items", {{outer, "Submenu"}}}});
  ok("append", {{"rid", outer}, {"kind", "Submenu"}, {"items", {{inner, "Submenu"}}}});
  const struct {
    std::uint32_t into;
    const char* intoKind;
    std::uint32_t item;
    const char* itemKind;
    std::string error;
  } cases[] = {
      {outer, "Submenu", outer, "Submenu",
       "the Submenu " + std::to_string(outer) + " cannot be an item of itself or of one of its own submenus"},
      {inner, "Submenu", outer, "Submenu",
       "the Submenu " + std::to_string(outer) + " cannot be an item of itself or of one of its own submenus"},
      {inner, "Submenu", menu, "Menu",
       "the Menu " + std::to_string(menu) + " cannot be an item of another menu; use a Submenu"},
      {menu, "Menu", menu, "Menu",
       "the Menu " + std::to_string(menu) + " cannot be an item of another menu; use a Submenu"},
      {inner, "Submenu", outer, "MenuItem",
       "the resource id " + std::to_string(outer) + " is a Submenu, not a MenuItem"},
  };
  // A copy, not a reference, so that it keeps the child lists as they were before the refused
  // calls.
  const auto before = shell.nodes;
  for (const auto& c : cases) {
    // A new item first: a refused call adds none of its items.
    const Json items = {{{"text", "fresh"}}, {c.item, c.itemKind}};
    EXPECT_EQ(error("append", {{"rid", c.into}, {"kind", c.intoKind}, {"items", items}}), c.error);
  }
  // Unchanged child lists show that nothing was attached, and the unchanged node count below shows
  // that no "fresh" item was left behind as an orphan.
  for (const auto& [handle, node] : before) EXPECT_EQ(shell.nodes.at(handle).children, node.children) << handle;
  EXPECT_EQ(shell.nodes.size(), before.size());
}

// The depth limit has to look both ways from the place of insertion: how deep the target already
// sits and how tall the added branch is. The first half extends the bottom of a chain, the second
// joins two finished chains.
TEST_F(MenuModule, NestingIsBoundedWhicheverWayTheChainGrows) {
  // Growing downward: each new submenu goes into the deepest one.
  std::uint32_t deepest = make("Menu", nullptr);
  std::string kind = "Menu";
  std::string refused;
  for (int level = 0; level < 40 && refused.empty(); ++level) {
    const auto next = make("Submenu", {{"text", "level"}});
    auto reply = call(menus, "append", {{"rid", deepest}, {"kind", kind}, {"items", {{next, "Submenu"}}}});
    if (reply.failed()) {
      refused = Json::parse(reply.json).get<std::string>();
      // The Menu is level 1 and the append at `level` n makes a chain of n + 2. At 30 that is 32,
      // the last that fits; at 31 it would be 33.
      EXPECT_EQ(level, 31) << "a menu and 31 submenus fit";
    }
    deepest = next;
    // Only the first target is a Menu. The kind sent must match the object, so it changes once the
    // chain has moved on to a submenu.
    kind = "Submenu";
  }
  EXPECT_EQ(refused, "menus nest at most 32 levels deep");

  // Growing upward: a deep chain cannot go into a menu that is itself deep.
  std::uint32_t top = make("Submenu", {{"text", "top"}});
  for (int level = 0; level < 20; ++level) {
    const auto outer = make("Submenu", {{"text", "outer"}});
    ok("append", {{"rid", outer}, {"kind", "Submenu"}, {"items", {{top, "Submenu"}}}});
    top = outer;
  }
  // The target is a Menu with 11 nested submenus, 12 levels deep. Both chains are legal alone, but
  // 12 + 21 = 33 is one too many.
  std::uint32_t holder = make("Menu", nullptr);
  std::string holderKind = "Menu";
  for (int level = 0; level < 11; ++level) {
    const auto next = make("Submenu", {{"text", "holder"}});
    ok("append", {{"rid", holder}, {"kind", holderKind}, {"items", {{next, "Submenu"}}}});
    holder = next;
    holderKind = "Submenu";
  }
  EXPECT_EQ(error("append", {{"rid", holder}, {"kind", "Submenu"}, {"items", {{top, "Submenu"}}}}),
            "menus nest at most 32 levels deep");
}

// Follows one menu through its editing commands. The list starts as B, Sub and the comparisons
// below show the native order after each group of changes.
TEST_F(MenuModule, InsertRemoveAndGetFollowPositions) {
  const auto menu = make("Menu", Json::parse(R"({"items": [{"id": "b", "text": "B"},
                                                       {"text": "Sub", "items": [{"id": "deep", "text": "Deep"}]}]})"));
  const MenuHandle root = rootOf(shell);
  const Json self = {{"rid", menu}, {"kind", "Menu"}};
  // Adds a command's own arguments to the rid and kind of the menu. It works on a copy, so `self`
  // stays as it is for the next call.
  auto with = [&](const Json& extra) {
    Json args = self;
    args.update(extra);
    return args;
  };
  ok("prepend", with({{"items", {{{"id", "a"}, {"text", "A"}}}}}));
  ok("append", with({{"items", {{{"id", "d"}, {"text", "D"}}}}}));
  // The list is A, B, Sub, D at this point, so position 2 puts C in front of Sub.
  ok("insert", with({{"items", {{{"id", "c"}, {"text", "C"}}}}, {"position", 2}}));
  // A position past the end is not an error: it is cut to the size, so Z goes last. The host would
  // otherwise fail its own bounds check.
  ok("insert", with({{"items", {{{"id", "z"}, {"text", "Z"}}}}, {"position", 99}}));
  EXPECT_EQ(shell.texts(root), (std::vector<std::string>{"A", "B", "C", "Sub", "D", "Z"}));

  // There are six items, so 6 is one past the last index. `remove_at` answers null for that and
  // changes nothing.
  EXPECT_EQ(ok("remove_at", with({{"position", 6}})), nullptr);
  const Json removed = ok("remove_at", with({{"position", 2}}));
  EXPECT_EQ(removed[1], "c");
  EXPECT_EQ(removed[2], "MenuItem");
  EXPECT_EQ(shell.texts(root), (std::vector<std::string>{"A", "B", "Sub", "D", "Z"}));
  // The removed item is still a resource the page holds, and can come back.
  ok("append", with({{"items", {{removed[0], "MenuItem"}}}}));
  EXPECT_EQ(shell.texts(root).back(), "C");

  const Json b = ok("get", with({{"id", "b"}}));
  EXPECT_EQ(b[1], "b");
  EXPECT_EQ(ok("get", with({{"id", "deep"}})), nullptr);  // only direct children
  ok("remove", with({{"item", {b[0], "MenuItem"}}}));
  EXPECT_EQ(shell.texts(root), (std::vector<std::string>{"A", "Sub", "D", "Z", "C"}));
  // Removing an item that is no longer there is an error, unlike `remove_at` with a free position,
  // because the caller named a particular item.
  EXPECT_EQ(error("remove", with({{"item", {b[0], "MenuItem"}}})),
            "the resource id " + b[0].dump() + " is not an item of this menu");
}

// An activation starts at the host, passes through the callback stored with the item, and ends as
// a script for that item's channel. The two items use different channels to show that messages do
// not cross.
TEST_F(MenuModule, ActivationsReachTheItemsChannelInOrderAndCheckStateFollows) {
  const auto menu = make("Menu", nullptr);
  ok("append", {{"rid", menu},
                {"kind", "Menu"},
                {"items", Json::parse(R"([{"id": "go", "text": "Go", "handler": "__CHANNEL__:41"},
                                          {"id": "wrap", "text": "Wrap", "checked": false, "handler": "__CHANNEL__:42"}])")}});
  const MenuHandle root = rootOf(shell);
  // References, so the state can be read again after later commands have changed the node.
  auto& go = shell.nodes.at(shell.nodes.at(root).children[0]);
  auto& wrap = shell.nodes.at(shell.nodes.at(root).children[1]);
  const Json wrapRef = ok("get", {{"rid", menu}, {"kind", "Menu"}, {"id", "wrap"}});

  // Setting a check state from the page is not an activation.
  ok("set_checked", {{"rid", wrapRef[0]}, {"checked", true}});
  EXPECT_TRUE(wrap.checked);
  EXPECT_TRUE(shell.scripts.empty());

  // Called twice to show the running number that goes with the messages: the two "go" scripts end
  // in 0 and 1.
  go.activated({});
  go.activated({});
  // The host reports the state after the click. The page had set the item to checked, so this is a
  // change the module must take over.
  wrap.activated({.checked = false});
  ASSERT_EQ(shell.scripts.size(), 3u);
  EXPECT_NE(shell.scripts[0].find(R"(41, "message", "json", "go", 0]))"), std::string::npos) << shell.scripts[0];
  EXPECT_NE(shell.scripts[1].find(R"(41, "message", "json", "go", 1]))"), std::string::npos) << shell.scripts[1];
  // The number is 0 again because numbering belongs to the channel, not to the menu or the web
  // view.
  EXPECT_NE(shell.scripts[2].find(R"(42, "message", "json", "wrap", 0]))"), std::string::npos);
  // True was set by the page earlier, so false can only come from the activation.
  EXPECT_EQ(ok("is_checked", {{"rid", wrapRef[0]}}), false);
}

// Covers the two ways an object ends: closed by its rid, or dropped together with its web view.
// Either way the native node must go and the channel must get an end message, but not while
// something still needs the item.
TEST_F(MenuModule, ClosingOrLosingTheWebViewReleasesNativeMenusAndEndsChannels) {
  const auto menu =
      make("Menu", Json::parse(R"({"items": [{"text": "Go", "handler": "__CHANNEL__:7"}]})"), "__CHANNEL__:6");
  const Json go = ok("items", {{"rid", menu}, {"kind", "Menu"}})[0];
  // No window is given, so the window of the calling web view is used. Null is the answer because
  // there was no menu to replace.
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", menu}}), nullptr);
  EXPECT_EQ(shell.bars["main"], rootOf(shell));

  // The item closed by the page stays in the menu that shows it.
  EXPECT_FALSE(call(resources, "close", {{"rid", go[0]}}).failed());
  // Both the menu and its item are still native nodes: closing took away the page's rid, while the
  // menu's own hold on the item keeps the node alive.
  EXPECT_EQ(shell.nodes.size(), 2u);
  EXPECT_EQ(error("text", {{"rid", go[0]}, {"kind", "MenuItem"}}), invalidResourceText(go[0].get<std::uint32_t>()));

  EXPECT_FALSE(call(resources, "close", {{"rid", menu}}).failed());
  // Closing the menu lets go of the last hold on the item as well, so both nodes disappear.
  EXPECT_TRUE(shell.nodes.empty());
  EXPECT_EQ(shell.bars["main"], std::nullopt);
  // Exactly two scripts: channels 6 and 7 end once each. The loop accepts either order, and the 0
  // in the text is the number of the first message, as neither item was ever activated.
  ASSERT_EQ(shell.scripts.size(), 2u);
  for (const char* end : {R"(6, "end", 0]))", R"(7, "end", 0]))"})
    EXPECT_TRUE(shell.scripts[0].find(end) != std::string::npos || shell.scripts[1].find(end) != std::string::npos)
        << end;
  EXPECT_EQ(error("items", {{"rid", menu}, {"kind", "Menu"}}), invalidResourceText(menu));

  make("Check", {{"text", "Left"}, {"checked", true}}, "__CHANNEL__:8");
  runtime.forgetPage("main", false);  // a new document: objects stay with the web view
  // One node, the Check made just above, has survived the change of document.
  EXPECT_EQ(shell.nodes.size(), 1u);
  // True means the web view itself is gone, which releases its resources and ends channel 8.
  runtime.forgetPage("main", true);
  EXPECT_TRUE(shell.nodes.empty());
  EXPECT_NE(shell.scripts.back().find(R"(8, "end", 0]))"), std::string::npos);
}

// Setting a menu answers [rid, id] of the one it replaces, or null when there was none. The
// window's menu and the application menu are remembered apart, so replacing one never reports the
// other.
TEST_F(MenuModule, WindowAndApplicationMenusAnswerTheMenuTheyReplace) {
  const auto first = make("Menu", {{"id", "first"}});
  const auto second = make("Menu", {{"id", "second"}});
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", first}, {"window", nullptr}}), nullptr);
  // The first menu was set with a null window and is reported here for "main", which shows that
  // both name the same place.
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", second}, {"window", "main"}}), Json::array({first, "first"}));
  // The window has a menu of its own, so the application menu does not replace it.
  EXPECT_EQ(ok("set_as_app_menu", {{"rid", first}}), nullptr);
  EXPECT_EQ(ok("set_as_app_menu", {{"rid", second}}), Json::array({first, "first"}));
  const MenuHandle bar = *shell.bars["main"];
  EXPECT_EQ(shell.nodes.at(bar).kind, MenuNodeKind::Menu);

  EXPECT_EQ(ok("popup", {{"rid", first},
                         {"kind", "Menu"},
                         {"window", nullptr},
                         {"at", Json::parse(R"({"Physical": {"x": 30, "y": 40}})")}}),
            nullptr);
  ASSERT_EQ(shell.popups.size(), 1u);
  EXPECT_EQ(shell.popups[0].window, "main");
  // The "Physical" wrapper becomes a flag on the point, so the host can tell device pixels from
  // logical ones; the coordinates themselves pass unchanged.
  EXPECT_TRUE(shell.popups[0].at->physical);
  EXPECT_EQ(shell.popups[0].at->x, 30);
  // These two are accepted and answer null; `ok` would fail the test if either gave an error.
  EXPECT_EQ(ok("set_as_windows_menu_for_nsapp", {{"rid", first}}), nullptr);
  EXPECT_EQ(ok("set_as_help_menu_for_nsapp", {{"rid", first}}), nullptr);
}

// The default menu is checked loosely: the five top titles are exact, but the predefined items are
// searched for across the submenus, so moving one to another submenu does not break the test.
TEST_F(MenuModule, CreateDefaultBuildsEditAndWindowSubmenusOfPredefinedItems) {
  const Json created = ok("create_default", nullptr);
  const MenuHandle root = rootOf(shell);
  EXPECT_EQ(shell.texts(root), (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
  std::vector<MenuRole> roles;
  // Goes exactly two levels down, so an item nested deeper would not be found.
  for (auto submenu : shell.nodes.at(root).children)
    for (auto child : shell.nodes.at(submenu).children) roles.push_back(shell.nodes.at(child).role);
  for (auto role : {MenuRole::Undo, MenuRole::Redo, MenuRole::Cut, MenuRole::Copy, MenuRole::Paste, MenuRole::SelectAll,
                    MenuRole::Minimize, MenuRole::Maximize, MenuRole::CloseWindow, MenuRole::Quit, MenuRole::About})
    EXPECT_NE(std::find(roles.begin(), roles.end(), role), roles.end()) << static_cast<int>(role);
  EXPECT_EQ(ok("items", {{"rid", created[0]}, {"kind", "Menu"}}).size(), 5u);
}

}  // namespace
}  // namespace trellune
