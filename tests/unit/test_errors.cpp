// Errors on their way up: what a caller adds goes on through prefixed and
// keeps the kind, and an error's text cannot be joined to other text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/result.hpp"
#include "bridge/command.hpp"
#include "bridge/module_list.hpp"
#include "bridge/runtime.hpp"
#include "modules/menu_options.hpp"
#include "tests/unit/error_kind.hpp"

namespace trellune {
namespace {

// Whether `T` can be joined to a string by the usual means.
// clang-format off
template <class T>
concept JoinsText = requires(std::string s, const T& t) { s + t; } ||
                    requires(const T& t) { "context: " + t; } ||
                    requires(std::string s, const T& t) { s += t; } ||
                    requires(std::string s, const T& t) { s.append(t); };
// clang-format on

static_assert(JoinsText<std::string_view> || JoinsText<std::string>, "the check sees a join");
// The concept holds as soon as one of its four expressions compiles, so its negation proves that
// none of them does.
static_assert(!JoinsText<ErrorText> && !JoinsText<Error>, "an error's text joins no other text");
// Rules out the implicit conversion to a view and the direct construction of a string. An explicit
// `std::string_view(text)` remains the way to read the text.
static_assert(!std::is_convertible_v<ErrorText, std::string_view> && !std::is_constructible_v<std::string, ErrorText>,
              "nor becomes a string without saying so");

// Two of the errors get their context from `argError`, the third from `registerModule`, which
// wraps what the module's set-up returned. In each row the text grows around the original one.
TEST(Errors, WhatACallerAddsKeepsTheKind) {
  ShellRuntime runtime{kIdentity};
  const InvocationBody body;
  const CommandCall call{"new", body, "main", "main", runtime};
  Module menu;
  menu.name = "menu";
  // Set-up fails at once, so the third row needs no real menu of 10000 places.
  menu.setup = [](const nlohmann::json&) { return Status(menuTooLarge()); };
  ModuleList modules;
  const std::string tooLarge =
      "a menu shows at most 10000 places (items and submenus, counted once per place they "
      "appear); this one would show more";

  // The kind is the one the innermost error had: the two exceeded limits stay TooLarge and the
  // malformed item stays Invalid, although the first two rows pass through the same `argError`.
  const struct {
    const char* what;
    Error error;
    std::string text;
    ErrorKind kind;
  } rows[] = {
      {"a menu argument past the nesting limit", call.argError("options", menuTooDeep()),
       "invalid args `options` for command `new`: menus nest at most 32 levels deep", ErrorKind::TooLarge},
      {"a malformed menu argument", call.argError("items", decodeNestedItem(7).failure()),
       "invalid args `items` for command `new`: invalid menu item 7, expected [rid, kind] or an options object",
       ErrorKind::Invalid},
      {"a module whose set-up fails", modules.registerModule(std::move(menu)).failure(),
       "PluginInitialization(\"menu\", \"" + tooLarge + "\")", ErrorKind::TooLarge},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.error.describe(), row.text) << row.what;
    EXPECT_EQ(row.error.kind(), row.kind) << row.what;
  }
}

}  // namespace
}  // namespace trellune
