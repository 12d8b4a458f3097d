// The texts the shell itself shows a person (pages, bars, dialogs,
// notifications of its own). Each is written once in English and used as
// its own message id; `tr` gives it in the desktop's language where the
// built-in catalogue has it, and unchanged otherwise. The fixed texts of the
// bridge (errors, events, replies) never go through here.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace trellune {

// The text of `msgid` in the desktop's language, or `msgid` itself. The
// result lives as long as the process. The language is read once, from the
// desktop's locale (desktopLanguages). Give it the English text as one
// string literal (here, or as the second argument of textIn): the build
// then checks that every catalogue has it.
std::string_view tr(std::string_view msgid);

// The catalogue language that tr uses: catalogueLanguage of the desktop's
// languages, read once.
std::string_view desktopTextLanguage();

// The language of the built-in catalogue that `languages` (in order of
// preference, as desktopLanguages gives them) picks: the first name whose
// language has a catalogue, or "" for English, the message ids themselves,
// when an English name comes first or none has one.
std::string_view catalogueLanguage(std::span<const std::string> languages);

// The text of `msgid` in the catalogue of `language`, or `msgid` itself when
// that catalogue lacks it or there is no such catalogue.
std::string_view textIn(std::string_view language, std::string_view msgid);

// `pattern` with "{0}", "{1}", … replaced by the arguments in that order; a
// placeholder without an argument stays as it is.
std::string fillText(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace trellune
