// Spell checking of a web-engine context in the desktop's languages.
#pragma once

#include <webkit2/webkit2.h>

namespace trellune {

// Turns spell checking on in the languages of the desktop's locale that the
// engine has a dictionary for; when it has none of them, in English where
// it has an English one; when it has neither, spell checking stays off.
// The engine's context menu then offers its guesses for a misspelt word.
void checkSpelling(WebKitWebContext* context);

// Turns spell checking on in the context of `view` (checkSpelling, once per
// context) the first time a page of the view gives an editable element the
// focus or the user types in the view, so that a session that never edits
// text loads no dictionary. The view must not be given another input
// method context.
void checkSpellingOnFirstEdit(WebKitWebView* view);

}  // namespace trellune
