// The languages of the desktop's locale, as plain language names ("fr_FR",
// "fr"), in the order the desktop prefers them. The spelling dictionaries
// and the shell's own texts are both chosen from this one list.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trellune {

// `names` (locale names as GLib lists them: from the first of LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG that is set, each with its variants, ending in
// "C") with the codeset (".UTF-8") and the modifier ("@euro") stripped, "C"
// and "POSIX" dropped, and each name kept once, at its first place.
std::vector<std::string> languageNames(std::span<const std::string_view> names);

// languageNames of GLib's list for the messages category of the process.
std::vector<std::string> desktopLanguages();

// The language part of a name: "fr" of "fr_CA".
std::string_view languageOf(std::string_view name);

}  // namespace trellune
