/*
 * Builds the modal question from the caller's string views and returns it unshown, leaving the
 * caller to show it and take its response.
 */
#include "engine/question_dialog_gtk.hpp"

#include <string>

namespace trellune {

GtkWidget* newQuestionDialog(GtkWindow* parent, const QuestionTexts& texts) {
  // String views need not end in a null character, which the toolkit's calls rely on, so each text
  // is copied first.
  const std::string message(texts.message);
  const std::string detail(texts.detail);
  const std::string title(texts.title);
  const std::string refuse(texts.refuse);
  const std::string accept(texts.accept);
  // Passed through "%s", a text such as "50% done" is shown as written instead of being read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), refuse.c_str(), GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), accept.c_str(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  return dialog;
}

}  // namespace trellune
