// The shell's yes-or-no questions over a window: a modal message dialog that
// goes with its window, with a title, the question, a line of detail, and two
// buttons, the refusing one first and the default. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace trellune {

struct QuestionTexts {
  std::string_view title;
  std::string_view message;
  std::string_view detail;
  std::string_view refuse;  // button labels, with mnemonics
  std::string_view accept;
};

// A new question over `parent`, not yet shown. Its response is
// GTK_RESPONSE_ACCEPT or GTK_RESPONSE_REJECT for the buttons, and
// GTK_RESPONSE_DELETE_EVENT when it is closed without an answer. The toolkit
// owns it; it is destroyed with `parent` if nothing destroys it first.
GtkWidget* newQuestionDialog(GtkWindow* parent, const QuestionTexts& texts);

}  // namespace trellune
