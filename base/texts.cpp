/*
 * Picks one built-in catalogue for the desktop and looks texts up in it by their English wording.
 * The language is settled on the first lookup that needs it and kept for the process. A text that
 * is not found comes back as its own message id, and fillText then works on whichever pattern it
 * is given.
 */
#include "base/texts.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/locale_names.hpp"
#include "base/text_catalogue.hpp"

namespace trellune {

std::string_view catalogueLanguage(std::span<const std::string> languages) {
  for (const auto& name : languages) {
    const std::string_view language = languageOf(name);
    // English ends the search: for "en" then "fr" the result is empty, even with a French
    // catalogue.
    if (language == "en") return "";
    for (const auto& catalogue : builtInCatalogues())
      if (catalogue.language == language) return catalogue.language;
  }
  return "";
}

std::string_view textIn(std::string_view language, std::string_view msgid) {
  for (const auto& catalogue : builtInCatalogues()) {
    if (catalogue.language != language) continue;
    // Needs entries sorted bytewise; the hit is only the first id not below msgid, so equality is
    // checked next.
    const auto found = std::lower_bound(catalogue.entries.begin(), catalogue.entries.end(), msgid,
                                        [](const TextEntry& entry, std::string_view id) { return entry.id < id; });
    if (found != catalogue.entries.end() && found->id == msgid) return found->text;
  }
  return msgid;
}

std::string_view desktopTextLanguage() {
  static const std::string_view language = catalogueLanguage(desktopLanguages());
  return language;
}

std::string_view tr(std::string_view msgid) { return textIn(desktopTextLanguage(), msgid); }

std::string fillText(std::string_view pattern, std::initializer_list<std::string_view> args) {
  const std::vector<std::string_view> values(args);
  std::string out;
  out.reserve(pattern.size());
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] == '{') {
      const std::size_t close = pattern.find('}', i + 1);
      // Allows one or two characters between the braces: "{12}" gives close - i = 3, while "{}"
      // and "{123}" are copied as they stand.
      if (close != std::string_view::npos && close > i + 1 && close - i <= 3) {
        std::size_t index = 0;
        bool digits = true;
        for (std::size_t k = i + 1; k < close; ++k) {
          if (pattern[k] < '0' || pattern[k] > '9') {
            digits = false;
            break;
          }
          index = index * 10 + static_cast<std::size_t>(pattern[k] - '0');
        }
        if (digits && index < values.size()) {
          out += values[index];
          i = close + 1;
          continue;
        }
      }
    }
    out.push_back(pattern[i]);
    ++i;
  }
  return out;
}

}  // namespace trellune
