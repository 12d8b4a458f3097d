// How an item's text and accelerator are written for the toolkit: pure text
// functions, which need no display.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "host/menu_host.hpp"

namespace trellune {

// The label with its access key: the toolkit marks the key with "_", so every
// "_" of the text is doubled.
inline std::string gtkMnemonicLabel(const MenuText& text) {
  std::string out;
  out.reserve(text.text.size() + 1);
  for (std::size_t i = 0; i < text.text.size(); ++i) {
    if (text.accessKey == i) out += '_';
    out += text.text[i];
    if (text.text[i] == '_') out += '_';
  }
  return out;
}

// The toolkit's name of an accelerator key: the keys whose names differ;
// letters, digits, "Tab", "Delete", "Insert", the arrows, "Home", "End",
// "Escape" and the function keys keep theirs.
inline std::string gtkKeyName(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> renamed = {{
      {"+", "plus"},
      {",", "comma"},
      {".", "period"},
      {"-", "minus"},
      {"=", "equal"},
      {"/", "slash"},
      {";", "semicolon"},
      {"'", "apostrophe"},
      {"[", "bracketleft"},
      {"]", "bracketright"},
      {"\\", "backslash"},
      {"`", "grave"},
      {"Space", "space"},
      {"Backspace", "BackSpace"},
      {"Enter", "Return"},
      {"PageUp", "Page_Up"},
      {"PageDown", "Page_Down"},
      {"PrintScreen", "Print"},
  }};
  for (const auto& [neutral, gtk] : renamed)
    if (key == neutral) return std::string(gtk);
  return std::string(key);
}

// "<Primary><Shift>k", as the toolkit's accelerator parser reads it.
inline std::string gtkAcceleratorText(const Accelerator& accelerator) {
  std::string out;
  if (accelerator.primary) out += "<Primary>";
  if (accelerator.control) out += "<Control>";
  if (accelerator.alt) out += "<Alt>";
  if (accelerator.shift) out += "<Shift>";
  if (accelerator.super) out += "<Super>";
  return out + gtkKeyName(accelerator.key);
}

}  // namespace trellune
