#include "window/browser_view_gtk.hpp"

#include "window/find_bar_gtk.hpp"
#include "window/key_press_gtk.hpp"

namespace trellune {

BrowserView::BrowserView(GtkWindow* window, WebKitWebView* view)
    : window_(window), view_(view), overlay_(gtk_overlay_new()), find_(std::make_unique<FindBar>(view)) {
  gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), find_->widget());

  // Alt+Left and Alt+Right: on the window, before it hands the key to the
  // page.
  g_signal_connect(window, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
                     const ViewAction action = keyBeforePage(keyPressOf(event));
                     if (action == ViewAction::None) return FALSE;
                     static_cast<BrowserView*>(self)->act(action);
                     return TRUE;
                   }),
                   this);
  // The others: after the window's own handling, which runs only for a key
  // that the page (or the focused widget) let go. The web view takes every
  // key first and hands back, as a new event, only one whose default the
  // page did not prevent.
  g_signal_connect_after(window, "key-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
                           auto* browser = static_cast<BrowserView*>(self);
                           const ViewAction action = keyAfterPage(keyPressOf(event), browser->find_->isOpen());
                           if (action == ViewAction::None) return FALSE;
                           browser->act(action);
                           return TRUE;
                         }),
                         this);
  // The back and forward buttons never reach the page, press or release.
  auto button = +[](GtkWidget*, GdkEventButton* event, gpointer self) -> gboolean {
    const ViewAction action = mouseButton(event->button);
    if (action == ViewAction::None) return FALSE;
    if (event->type == GDK_BUTTON_PRESS) static_cast<BrowserView*>(self)->act(action);
    return TRUE;
  };
  g_signal_connect(view, "button-press-event", G_CALLBACK(button), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(button), this);
  // A new document ends the search.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<BrowserView*>(self)->find_->documentChanged();
                   }),
                   this);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                     static_cast<BrowserView*>(self)->find_->documentChanged();
                   }),
                   this);
}

BrowserView::~BrowserView() {
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void BrowserView::act(ViewAction action) {
  switch (action) {
    case ViewAction::Reload:
      return webkit_web_view_reload(view_);
    case ViewAction::ReloadBypassingCache:
      return webkit_web_view_reload_bypass_cache(view_);
    case ViewAction::OpenFind:
      return find_->open();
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

}  // namespace trellune
