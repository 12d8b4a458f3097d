// Decoding what pages send to describe menus: accelerators, access keys,
// item options, item references and popup positions.
#include <gtest/gtest.h>

#include <string>

#include "modules/menu_options.hpp"
#include "tests/unit/error_kind.hpp"

namespace trellune {
namespace {

using Json = nlohmann::json;

// Modifiers and keys have several spellings that end in one form: Cmd, Super and Meta all set
// `super`, Option sets `alt`, and CmdOrCtrl sets `primary`, which stays apart from `control`. Case
// and spaces around a part do not matter. Letters become lower case, while named keys take one
// fixed name, such as Escape for Esc and Up for ArrowUp.
TEST(MenuAccelerator, ParsesIntoModifiersAndOneKey) {
  const struct {
    const char* text;
    // Members that a row leaves out keep their defaults, and the whole struct is compared, so a
    // modifier set by mistake fails the row too.
    Accelerator expected;
  } cases[] = {
      {"CmdOrCtrl+Shift+K", {.primary = true, .shift = true, .key = "k"}},
      {"CommandOrControl+Q", {.primary = true, .key = "q"}},
      {"ctrl+alt+delete", {.control = true, .alt = true, .key = "Delete"}},
      {"Super+F5", {.super = true, .key = "F5"}},
      {"Cmd+Option+I", {.alt = true, .super = true, .key = "i"}},
      {"Shift+PageUp", {.shift = true, .key = "PageUp"}},
      {"Alt+,", {.alt = true, .key = ","}},
      {"CmdOrCtrl+Plus", {.primary = true, .key = "+"}},
      {"CmdOrCtrl++", {.primary = true, .key = "+"}},
      {"+", {.key = "+"}},
      {"F24", {.key = "F24"}},
      {"KeyA", {.key = "a"}},
      {"Ctrl+Digit1", {.control = true, .key = "1"}},
      {" Ctrl + Esc ", {.control = true, .key = "Escape"}},
      {"Meta+ArrowUp", {.super = true, .key = "Up"}},
      {"Enter", {.key = "Enter"}},
      {"Ctrl+Space", {.control = true, .key = "Space"}},
  };
  for (const auto& c : cases) {
    auto parsed = parseAccelerator(c.text);
    // Stops the test here on failure, because the next check reads the parsed value.
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.text << " parsed with key " << parsed->key;
  }
}

// The position of an empty part decides the message: "Ctrl+" ends without a key, while "Ctrl++K"
// has a gap between two separators. A lone plus at the end after a separator, as in "CmdOrCtrl++"
// above, is the plus key instead.
TEST(MenuAccelerator, RefusesWhatDoesNotParseAndSaysWhy) {
  // One case a line, as the formatter would pack them in columns.
  // clang-format off
  const struct {
    const char* text;
    // The part after the common opening. For "Ctrl+Foo" the full error is: invalid accelerator
    // `Ctrl+Foo`: unknown key `Foo`.
    const char* reason;
  } cases[] = {
      {"", "it is empty"},
      {"Ctrl+Shift", "it has no key"},
      {"Ctrl+", "it has no key"},
      {"Ctrl+Foo", "unknown key `Foo`"},
      {"F25", "unknown key `F25`"},
      {"Hyper+K", "unknown modifier `Hyper`"},
      {"A+B", "more than one key"},
      {"Ctrl++K", "an empty part between separators"},
  };
  // clang-format on
  for (const auto& c : cases) {
    auto parsed = parseAccelerator(c.text);
    ASSERT_FALSE(parsed) << c.text << " parsed with key " << parsed->key;
    EXPECT_EQ(parsed.error(), "invalid accelerator `" + std::string(c.text) + "`: " + c.reason);
    EXPECT_EQ(parsed.errorKind(), ErrorKind::Parse) << c.text;
  }
}

// An ampersand before a character marks it and is dropped, a doubled one becomes a literal
// ampersand, and one at the very end stays as it is. In "&&&x" the first two give "&" and the
// third marks the x, so the text is "&x" with the access key at 1.
TEST(MenuText, AmpersandMarksTheAccessKey) {
  const struct {
    std::string_view text;
    // The number is a position in the text after decoding, not in the source: "Save &As…" gives 5,
    // where the A stands once the mark is gone.
    MenuText expected;
  } rows[] = {
      {"&File", {"File", 0}},
      {"Save &As…", {"Save As…", 5}},
      {"Fish && Chips", {"Fish & Chips", std::nullopt}},
      {"&Fish && &Chips", {"Fish & Chips", 0}},  // only the first mark counts
      {"snake_case", {"snake_case", std::nullopt}},
      {"&_under", {"_under", 0}},
      {"Trailing &", {"Trailing &", std::nullopt}},
      {"&&", {"&", std::nullopt}},
      {"", {"", std::nullopt}},
      {"plain", {"plain", std::nullopt}},
      {"&&&x", {"&x", 1}},
  };
  for (const auto& [text, expected] : rows) {
    const MenuText parsed = parseMenuText(text);
    EXPECT_EQ(parsed.text, expected.text) << text;
    EXPECT_EQ(parsed.accessKey, expected.accessKey) << text;
  }
}

// Submenu wins over Check when `items` and `checked` are both there. A key set to null counts as
// absent, so `checked` null gives a plain item, whereas `checked` false still makes a Check, as it
// is the key and not its value that decides.
TEST(MenuOptions, NewItemTakesItsKindFromItsKeys) {
  const struct {
    Json options;
    MenuKind kind;
  } cases[] = {
      {{{"text", "Open"}}, MenuKind::MenuItem},
      {{{"text", "File"}, {"items", Json::array()}}, MenuKind::Submenu},
      {{{"item", "Copy"}}, MenuKind::Predefined},
      {{{"text", "Wrap"}, {"checked", false}}, MenuKind::Check},
      {{{"text", "Wrap"}, {"checked", nullptr}}, MenuKind::MenuItem},
      {{{"text", "Logo"}, {"icon", 3}}, MenuKind::Icon},
      {{{"items", Json::array()}, {"checked", true}}, MenuKind::Submenu},
  };
  for (const auto& c : cases) EXPECT_EQ(kindFromKeys(c.options), c.kind) << c.options.dump();
}

// The list mixes the ways to give an item: an array refers to one that exists already, an object
// describes one to create. In an array the id comes first and the kind last, with an optional text
// between, as in [13, "x", "Check"].
TEST(MenuOptions, DecodesEveryKeyWithNestedItems) {
  const Json options = Json::parse(R"({
    "id": "file", "text": "File", "enabled": false, "accelerator": "CmdOrCtrl+F",
    "handler": "__CHANNEL__:7",
    "items": [[12, "MenuItem"], [13, "x", "Check"], {"text": "Open"}, {"item": {"About": {"name": "N", "icon": 4}}},
              {"item": "Separator"}, {"text": "Logo", "icon": 5}]
  })");
  auto decoded = decodeItemOptions(MenuKind::Submenu, options);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->id, "file");
  EXPECT_EQ(decoded->text, "File");
  EXPECT_FALSE(decoded->enabled);
  EXPECT_EQ(decoded->accelerator, (Accelerator{.primary = true, .key = "f"}));
  EXPECT_EQ(decoded->handler, "__CHANNEL__:7");
  // The checks below index the list and dereference its entries, so a wrong count has to end the
  // test first.
  ASSERT_EQ(decoded->items.size(), 6u);
  // A reference fills `existing` and an options object fills `created`; the kind of a created item
  // follows from its keys.
  EXPECT_EQ(decoded->items[0].existing->rid, 12u);
  EXPECT_EQ(decoded->items[1].existing->kind, MenuKind::Check);
  EXPECT_EQ(decoded->items[2].created->kind, MenuKind::MenuItem);
  // A predefined item may be an object whose single key is the role and whose value holds the
  // details, or a bare string. Separator is a flag of its own and not a role.
  const auto& about = *decoded->items[3].created;
  EXPECT_EQ(about.predefined->role, MenuRole::About);
  EXPECT_EQ(about.about.name, "N");
  EXPECT_EQ(about.about.icon, 4u);
  EXPECT_TRUE(decoded->items[4].created->predefined->separator);
  EXPECT_EQ(decoded->items[5].created->icon, 5u);

  // A named native icon does not exist here: the item simply has none.
  auto named = decodeItemOptions(MenuKind::Icon, {{"text", "Add"}, {"icon", "Add"}});
  ASSERT_TRUE(named) << named.error();
  EXPECT_EQ(named->icon, std::nullopt);
}

// The given kind matters as well as the options: an empty object is refused for Predefined, which
// needs `item`, but decodes as a plain menu item in the bounds test below. Errors inside `items`
// come back unchanged, without naming the entry's place in the list.
TEST(MenuOptions, RefusesMalformedOptionsAndSaysWhy) {
  const struct {
    MenuKind kind;
    Json options;
    const char* error;
  } cases[] = {
      {MenuKind::MenuItem, Json("text"), "invalid menu item options: expected an object, got string"},
      {MenuKind::MenuItem, {{"text", 5}}, "invalid menu item option `text`: expected a string, got number"},
      {MenuKind::MenuItem, {{"enabled", "yes"}}, "invalid menu item option `enabled`: expected a boolean, got string"},
      {MenuKind::MenuItem, {{"accelerator", "Ctrl+Nope"}}, "invalid accelerator `Ctrl+Nope`: unknown key `Nope`"},
      {MenuKind::Predefined, Json::object(), "a predefined menu item needs the option `item`"},
      {MenuKind::Predefined, {{"item", "Teleport"}}, "unknown predefined menu item `Teleport`"},
      {MenuKind::Icon, {{"icon", -1}}, "invalid menu item option `icon`: expected an image resource id, got number"},
      {MenuKind::Menu, Json::parse(R"({"items": [[1]]})"), "invalid menu item reference [1], expected [rid, kind]"},
      {MenuKind::Menu, Json::parse(R"({"items": [[1, "Window"]]})"),
       "unknown menu kind \"Window\", expected Menu, MenuItem, Submenu, Predefined, Check or Icon"},
      {MenuKind::Menu, Json::parse(R"({"items": [7]})"),
       "invalid menu item 7, expected [rid, kind] or an options object"},
      {MenuKind::Menu, Json::parse(R"({"items": [{"text": false}]})"),
       "invalid menu item option `text`: expected a string, got boolean"},
  };
  for (const auto& c : cases) {
    auto decoded = decodeItemOptions(c.kind, c.options);
    ASSERT_FALSE(decoded) << c.options.dump();
    EXPECT_EQ(decoded.error(), c.error) << c.options.dump();
    // Malformed, not past a limit (those are TooLarge, below).
    EXPECT_TRUE(decoded.errorKind() == ErrorKind::Invalid || decoded.errorKind() == ErrorKind::Parse)
        << c.options.dump();
  }
}

// Options `levels` deep: submenus, each holding the next, around one item.
Json nestedOptions(std::size_t levels, const Json& innermost = {{"text", "leaf"}}) {
  // One level is the innermost object itself, so the loop wraps it levels - 1 times: 3 gives a
  // submenu in a submenu around the leaf.
  Json options = innermost;
  // The explicit array keeps `items` a list even with one entry. The old value is copied into the
  // new object before the assignment replaces it.
  for (std::size_t level = 1; level < levels; ++level) options = {{"text", "sub"}, {"items", Json::array({options})}};
  return options;
}

// Both limits are tried at the last value that fits and at the first that does not. The outermost
// menu takes part in both counts: it is level 1 of 32, and it is one place, so 9999 items fill the
// 10000.
TEST(MenuOptions, DecodingStopsAtTheBoundsOfAMenu) {
  const Json reference = Json::array({2, "MenuItem"});
  // Empty objects are enough, as each decodes to a menu item and takes one place.
  const auto manyItems = [](std::size_t count) { return Json(std::vector<Json>(count, Json::object())); };
  const std::string tooDeep = "menus nest at most 32 levels deep";
  const std::string tooLarge =
      "a menu shows at most 10000 places (items and submenus, counted once per place they "
      "appear); this one would show more";
  const struct {
    const char* what;
    // Decoded while the table is built, so the loop below just compares results.
    Result<ItemOptions> decoded;
    std::string error;  // empty: decodes
  } rows[] = {
      {"a menu and 31 levels below it", decodeItemOptions(MenuKind::Menu, nestedOptions(32)), ""},
      {"one level more", decodeItemOptions(MenuKind::Menu, nestedOptions(33)), tooDeep},
      {"an existing item one level too deep",
       decodeItemOptions(MenuKind::Menu, nestedOptions(32, {{"items", {reference}}})), tooDeep},
      {"a menu and 9999 items", decodeItemOptions(MenuKind::Menu, {{"items", manyItems(9999)}}), ""},
      {"one item more", decodeItemOptions(MenuKind::Menu, {{"items", manyItems(10000)}}), tooLarge},
      {"existing items count too",
       decodeItemOptions(MenuKind::Menu, {{"items", Json(std::vector<Json>(10000, reference))}}), tooLarge},
  };
  for (const auto& row : rows) {
    if (row.error.empty()) {
      // On this branch the text after the check is evaluated only on failure, when there is an
      // error to print.
      EXPECT_TRUE(row.decoded) << row.what << ": " << row.decoded.error();
      continue;
    }
    ASSERT_FALSE(row.decoded) << row.what;
    EXPECT_EQ(row.decoded.error(), row.error) << row.what;
    // The kind sets a menu past its limits apart from malformed options, which give Invalid or
    // Parse.
    EXPECT_EQ(row.decoded.errorKind(), ErrorKind::TooLarge) << row.what;
  }
  // Items given alone start at their own level, and count the same way.
  EXPECT_TRUE(decodeNestedItem(nestedOptions(32)));
  // There is no menu around a single item, so its own outermost object is level 1 and 32 levels
  // still fit.
  EXPECT_EQ(decodeNestedItem(nestedOptions(33)).error(), tooDeep);
  EXPECT_TRUE(decodeNestedItems(manyItems(10000)));
  // With no menu to take a place, a bare list may hold 10000 items, one more than inside a menu.
  EXPECT_EQ(decodeNestedItems(manyItems(10001)).error(), tooLarge);
}

// The result has two layers: failure means the position is malformed, and a success may still be
// empty, meaning that no position was given. The name of the outer key decides `physical`.
TEST(MenuOptions, PopupPositionForms) {
  auto logical = decodeMenuPoint(Json::parse(R"({"Logical": {"x": 10, "y": 20.5}})"));
  ASSERT_TRUE(logical && *logical);
  EXPECT_EQ((*logical)->x, 10);
  EXPECT_EQ((*logical)->y, 20.5);
  EXPECT_FALSE((*logical)->physical);
  auto physical = decodeMenuPoint(Json::parse(R"({"Physical": {"x": 1, "y": 2}})"));
  ASSERT_TRUE(physical && *physical);
  EXPECT_TRUE((*physical)->physical);
  // Null is a valid way to give no position, so this succeeds with an empty value.
  auto none = decodeMenuPoint(nullptr);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // In order: coordinates without a unit around them, a missing `y`, an unknown unit, and an array
  // in place of an object.
  for (const char* bad :
       {R"({"x": 1, "y": 2})", R"({"Logical": {"x": 1}})", R"({"Scaled": {"x": 1, "y": 2}})", "[1, 2]"})
    EXPECT_FALSE(decodeMenuPoint(Json::parse(bad))) << bad;
}

}  // namespace
}  // namespace trellune
