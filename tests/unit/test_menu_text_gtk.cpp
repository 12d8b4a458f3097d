// Menu texts and accelerators as the page writes them, written for the
// toolkit: access keys become mnemonics, and every accelerator key has a
// name the toolkit knows. No display is opened.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "modules/menu_options.hpp"
#include "window/menu_text_gtk.hpp"

namespace trellune {
namespace {

TEST(MenuTextGtk, AccessKeyBecomesAMnemonic) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"&File", "_File"},
      {"Save &As…", "Save _As…"},
      {"Fish && Chips", "Fish & Chips"},
      {"&Fish && &Chips", "_Fish & Chips"},  // only the first mark counts
      {"snake_case", "snake__case"},
      {"&_under", "___under"},
      {"Trailing &", "Trailing &"},
      {"&&", "&"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(gtkMnemonicLabel(parseMenuText(text)), expected) << text;
}

TEST(MenuTextGtk, AcceleratorIsWrittenInTheToolkitSyntax) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"CmdOrCtrl+Shift+K", "<Primary><Shift>k"},
      {"CommandOrControl+Q", "<Primary>q"},
      {"ctrl+alt+delete", "<Control><Alt>Delete"},
      {"Super+F5", "<Super>F5"},
      {"Cmd+Option+I", "<Alt><Super>i"},
      {"Shift+PageUp", "<Shift>Page_Up"},
      {"Alt+,", "<Alt>comma"},
      {"CmdOrCtrl+Plus", "<Primary>plus"},
      {"CmdOrCtrl++", "<Primary>plus"},
      {"+", "plus"},
      {"F24", "F24"},
      {"KeyA", "a"},
      {"Ctrl+Digit1", "<Control>1"},
      {" Ctrl + Esc ", "<Control>Escape"},
      {"Meta+ArrowUp", "<Super>Up"},
  };
  for (const auto& [text, expected] : rows) {
    auto parsed = parseAccelerator(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(gtkAcceleratorText(*parsed), expected) << text;
  }
}

// Every key a page may name reaches the toolkit under a name it resolves.
TEST(MenuTextGtk, EveryAcceleratorKeyHasAToolkitName) {
  const std::string_view keys[] = {
      "Plus", "Space", "Tab",  "Backspace", "Delete", "Insert",   "Enter",  "Up",          "Down",
      "Left", "Right", "Home", "End",       "PageUp", "PageDown", "Escape", "PrintScreen", ",",
      ".",    "-",     "=",    "/",         ";",      "'",        "[",      "]",           "\\",
      "`",    "a",     "z",    "0",         "9",      "F1",       "F12",    "F24",
  };
  for (auto key : keys) {
    auto parsed = parseAccelerator(key);
    ASSERT_TRUE(parsed) << key << ": " << parsed.error();
    const std::string name = gtkKeyName(parsed->key);
    EXPECT_NE(gdk_keyval_from_name(name.c_str()), static_cast<guint>(GDK_KEY_VoidSymbol))
        << key << " became the unknown key name " << name;
  }
}

}  // namespace
}  // namespace trellune
