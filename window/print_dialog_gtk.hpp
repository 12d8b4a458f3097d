// The shell's print dialog for a web view's page. It stays over its window
// but is not modal: a modal dialog takes the toolkit's grab, under which the
// window never hears a close request, so a page that asks to print again as
// soon as the user cancels would hold the window. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "base/gobject_ptr.hpp"
#include "base/signal.hpp"

namespace trellune {

class PrintDialog {
 public:
  // Whether the user chose to print (OK) or not (Cancel, or closed it).
  using Answered = std::function<void(bool printed)>;

  // Shows the print dialog over `parent` for the page of `view`. On OK the
  // page is printed with the printer, settings and page setup chosen there;
  // then `answered` hears the answer, and may destroy this. `parent` and
  // `view` must outlive this.
  PrintDialog(GtkWindow* parent, WebKitWebView* view, Answered answered);
  // Closes the dialog if it is still open: nothing is printed and
  // `answered` is not called.
  ~PrintDialog();
  PrintDialog(const PrintDialog&) = delete;
  PrintDialog& operator=(const PrintDialog&) = delete;

  // Brings the open dialog to the front.
  void present();

 private:
  void respond(gint response);
  // Hides the dialog, if it is open, and lets it go.
  void close();

  WebKitWebView* view_;
  Answered answered_;
  GObjectPtr<GtkWidget> dialog_;  // while it is open
  SignalConnection response_;     // of the dialog
};

}  // namespace trellune
