// The text of a menu item as a native menu shows it.
#pragma once

#include <string>
#include <string_view>

namespace trellune {

// An item's text with its access key, in the toolkit's form. In the text,
// "&" marks the next character as the access key (the first such mark
// counts; later ones are dropped) and "&&" stands for "&". The toolkit marks
// the key with "_", so every "_" of the text is doubled.
inline std::string mnemonicLabel(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  bool marked = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      out += "__";
    } else if (c != '&' || i + 1 == text.size()) {
      out += c;  // a final "&" marks nothing and stays
    } else if (text[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (!marked) {
      out += '_';
      marked = true;
    }
  }
  return out;
}

}  // namespace trellune
