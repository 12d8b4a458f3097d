#include "window/browser_view_gtk.hpp"

#include "base/gobject_ptr.hpp"
#include "base/signal.hpp"
#include "window/find_bar_gtk.hpp"
#include "window/fullscreen_gtk.hpp"
#include "window/key_press_gtk.hpp"

namespace trellune {

BrowserView::BrowserView(GtkWindow* window, WebKitWebView* view)
    : window_(window), view_(view), overlay_(gtk_overlay_new()), find_(std::make_unique<FindBar>(view)) {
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
  // A new document ends the search.
  connections_ +=
      connectSignal(view, "load-changed", this, [](BrowserView& browser, WebKitWebView*, WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_COMMITTED) browser.find_->documentChanged();
      });
  connections_ += connectSignal(view, "web-process-terminated", this,
                                [](BrowserView& browser, WebKitWebView*, WebKitWebProcessTerminationReason) {
                                  browser.find_->documentChanged();
                                });
}

BrowserView::~BrowserView() = default;

void BrowserView::act(ViewAction action) {
  switch (action) {
    case ViewAction::Reload:
      return webkit_web_view_reload(view_);
    case ViewAction::ReloadBypassingCache:
      return webkit_web_view_reload_bypass_cache(view_);
    case ViewAction::OpenFind:
      return find_->open();
    case ViewAction::Print:
      // The engine's print dialog runs until the user answers it; it opens
      // from an idle, once the engine has finished delivering this key.
      if (!printIdle_.pending()) {
        printIdle_ = addIdle(this, [](BrowserView& browser) -> gboolean {
          browser.printIdle_.remove();
          browser.print();
          return G_SOURCE_REMOVE;
        });
      }
      return;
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

// The engine's own print dialog for the page, over the window. Nothing of
// this view is touched once the dialog has closed: the window may have gone
// meanwhile.
void BrowserView::print() {
  const GObjectPtr<WebKitPrintOperation> operation =
      GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_));
  webkit_print_operation_run_dialog(operation.get(), window_);
}

}  // namespace trellune
