#include "window/print_dialog_gtk.hpp"

#include <gtk/gtkunixprint.h>

#include <memory>
#include <utility>

namespace trellune {
namespace {

// What the engine does itself when it prints a page: the dialog offers these
// but leaves them to it.
constexpr auto kEngineCapabilities =
    GtkPrintCapabilities(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                         GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_NUMBER_UP |
                         GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT);

}  // namespace

PrintDialog::PrintDialog(GtkWindow* parent, WebKitWebView* view, Answered answered)
    : view_(view), answered_(std::move(answered)) {
  // The toolkit's default title, "Print", in the toolkit's own words.
  dialog_ = GObjectPtr<GtkWidget>::retain(gtk_print_unix_dialog_new(nullptr, parent));
  auto* dialog = GTK_PRINT_UNIX_DIALOG(dialog_.get());
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
  gtk_print_unix_dialog_set_manual_capabilities(dialog, kEngineCapabilities);
  response_ = connectSignal(dialog, "response", this,
                            [](PrintDialog& self, GtkDialog*, gint response) { self.respond(response); });
  gtk_window_present(GTK_WINDOW(dialog));
}

PrintDialog::~PrintDialog() { close(); }

void PrintDialog::close() {
  if (!dialog_) return;
  response_.disconnect();
  gtk_widget_hide(dialog_.get());
  // Let go once the main loop is back: this often goes from inside the
  // dialog's own response, or from a handler of its window.
  using Dialog = GObjectPtr<GtkWidget>;
  runOnceWhenIdle(std::make_unique<Dialog>(std::move(dialog_)),
                  [](Dialog& dialog) { gtk_widget_destroy(dialog.get()); });
}

void PrintDialog::present() {
  if (dialog_) gtk_window_present(GTK_WINDOW(dialog_.get()));
}

void PrintDialog::respond(gint response) {
  const bool printed = response == GTK_RESPONSE_OK;
  if (printed) {
    auto* dialog = GTK_PRINT_UNIX_DIALOG(dialog_.get());
    const auto settings = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_unix_dialog_get_settings(dialog));
    // The engine keeps the operation until it has printed.
    const auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_));
    webkit_print_operation_set_print_settings(operation.get(), settings.get());
    webkit_print_operation_set_page_setup(operation.get(), gtk_print_unix_dialog_get_page_setup(dialog));
    webkit_print_operation_print(operation.get());
  }
  close();
  // `answered` may destroy this: nothing of this is touched after it.
  Answered answered = std::move(answered_);
  answered(printed);
}

}  // namespace trellune
