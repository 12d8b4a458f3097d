// The built-in catalogues of the shell's own texts: one table per language,
// generated at build time from po/<language>.po (tools/compile_texts.cpp),
// so nothing is read from disk at run time.
#pragma once

#include <span>
#include <string_view>

namespace trellune {

struct TextEntry {
  std::string_view id;    // the English text
  std::string_view text;  // the same text in the catalogue's language
};

struct Catalogue {
  std::string_view language;           // "fr"
  std::span<const TextEntry> entries;  // sorted by id, bytewise
};

std::span<const Catalogue> builtInCatalogues();

}  // namespace trellune
