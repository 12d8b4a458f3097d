// The texts the shell itself shows a person (pages, bars, dialogs,
// notifications of its own). Each is written once in English and used as
// its own message id; `tr` gives it in the desktop's language where the
// built-in catalogue has it, and unchanged otherwise. The fixed texts of the
// bridge (errors, events, replies) never go through here.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace trellune {

// The text of `msgid` in the desktop's language, or `msgid` itself. The
// result lives as long as the process.
std::string_view tr(std::string_view msgid);

// `pattern` with "{0}", "{1}", … replaced by the arguments in that order; a
// placeholder without an argument stays as it is.
std::string fillText(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace trellune
