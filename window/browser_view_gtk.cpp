#include "window/browser_view_gtk.hpp"

#include <utility>

#include "base/signal.hpp"
#include "window/find_bar_gtk.hpp"
#include "window/fullscreen_gtk.hpp"
#include "window/key_press_gtk.hpp"
#include "window/print_dialog_gtk.hpp"

namespace trellune {

BrowserView::BrowserView(GtkWindow* window, WebKitWebView* view, std::string label)
    : window_(window),
      view_(view),
      label_(std::move(label)),
      overlay_(gtk_overlay_new()),
      find_(std::make_unique<FindBar>(view)) {
  gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), find_->widget());

  // Alt+Left and Alt+Right: on the window, before it hands the key to the
  // page.
  connections_ += connectSignal(window, "key-press-event", this,
                                [](BrowserView& browser, GtkWidget*, GdkEventKey* event) -> gboolean {
                                  const ViewAction action = keyBeforePage(keyPressOf(event));
                                  if (action == ViewAction::None) return FALSE;
                                  browser.act(action);
                                  return TRUE;
                                });
  // The others: after the window's own handling, which runs only for a key
  // that the page (or the focused widget) let go. The web view takes every
  // key first and hands back, as a new event, only one whose default the
  // page did not prevent.
  connections_ += connectSignalAfter(
      window, "key-press-event", this, [](BrowserView& browser, GtkWidget*, GdkEventKey* event) -> gboolean {
        const ViewAction action = keyAfterPage(keyPressOf(event), browser.find_->isOpen());
        if (action == ViewAction::None) return FALSE;
        browser.act(action);
        return TRUE;
      });
  // The back and forward buttons never reach the page, press or release.
  auto button = [](BrowserView& browser, GtkWidget*, GdkEventButton* event) -> gboolean {
    const ViewAction action = mouseButton(event->button);
    if (action == ViewAction::None) return FALSE;
    if (event->type == GDK_BUTTON_PRESS) browser.act(action);
    return TRUE;
  };
  connections_ += connectSignal(view, "button-press-event", this, button);
  connections_ += connectSignal(view, "button-release-event", this, button);
  // The user's own input in the page: it may open the print dialog again.
  auto acted = [](BrowserView& browser, GtkWidget*, GdkEvent*) -> gboolean {
    browser.printGate_.acted(browser.label_);
    return FALSE;
  };
  connections_ += connectSignal(view, "button-press-event", this, acted);
  connections_ += connectSignal(view, "key-press-event", this, acted);
  // The page's print(): the shell's dialog, never the engine's modal one.
  connections_ += connectSignal(view, "print", this, [](BrowserView& browser, WebKitWebView*, WebKitPrintOperation*) {
    browser.pageAsksToPrint();
    return TRUE;
  });
  // A new document ends the search.
  connections_ +=
      connectSignal(view, "load-changed", this, [](BrowserView& browser, WebKitWebView*, WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_COMMITTED) browser.documentChanged();
      });
  connections_ += connectSignal(
      view, "web-process-terminated", this,
      [](BrowserView& browser, WebKitWebView*, WebKitWebProcessTerminationReason) { browser.documentChanged(); });
}

BrowserView::~BrowserView() = default;

void BrowserView::closeDialogs() {
  printDialog_.reset();
  printAsker_.reset();
}

void BrowserView::documentChanged() {
  ++document_;
  find_->documentChanged();
}

void BrowserView::act(ViewAction action) {
  switch (action) {
    case ViewAction::Reload:
      return webkit_web_view_reload(view_);
    case ViewAction::ReloadBypassingCache:
      return webkit_web_view_reload_bypass_cache(view_);
    case ViewAction::OpenFind:
      return find_->open();
    case ViewAction::Print:
      return print(std::nullopt);
    case ViewAction::ToggleFullscreen:
      return toggleFullscreen(window_);
    case ViewAction::Back:
      if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
      return;
    case ViewAction::Forward:
      if (webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
      return;
    case ViewAction::FindNext:
      return find_->next();
    case ViewAction::FindPrevious:
      return find_->previous();
    case ViewAction::CloseFind:
      return find_->close();
    case ViewAction::None:
      return;
  }
}

void BrowserView::pageAsksToPrint() {
  const AskingDocument asker{label_, document_};
  switch (printGate_.ask(asker)) {
    case DialogGate::Verdict::Ask:
      // While a dialog is open, a page's further calls add nothing.
      if (!printDialog_) print(asker);
      return;
    case DialogGate::Verdict::RefuseFirst:
      g_printerr(
          "Printing from this page is refused until the user clicks or types in it: %d of its print dialogs "
          "in a row were cancelled\n",
          DialogGate::kCancelsInRow);
      return;
    case DialogGate::Verdict::Refuse:
      return;
  }
}

void BrowserView::print(std::optional<AskingDocument> asker) {
  if (printDialog_) return printDialog_->present();
  printAsker_ = std::move(asker);
  printDialog_ = std::make_unique<PrintDialog>(window_, view_, [this](bool printed) {
    // The row of cancels counts only the dialogs the page asked for.
    if (printed)
      printGate_.accepted(printAsker_.value_or(AskingDocument{label_, document_}));
    else if (printAsker_)
      printGate_.cancelled(*printAsker_);
    closeDialogs();
  });
}

}  // namespace trellune
