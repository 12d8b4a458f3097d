// What makes a window's web view a browser view: the keys every browser tab
// has (reload, find, print, full screen), back and forward on
// Alt+Left/Alt+Right and on the mouse's back and forward buttons, and the
// find bar over the web view. The decisions are browsing/view_keys'; this
// layer only listens and acts.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "base/signal.hpp"
#include "browsing/view_keys.hpp"

namespace trellune {

class FindBar;

class BrowserView {
 public:
  // Puts `view` into an overlay with its find bar (hidden); the window packs
  // content() where the web view goes. The window and the web view must
  // outlive this.
  BrowserView(GtkWindow* window, WebKitWebView* view);
  ~BrowserView();
  BrowserView(const BrowserView&) = delete;
  BrowserView& operator=(const BrowserView&) = delete;

  GtkWidget* content() const { return overlay_; }

 private:
  void act(ViewAction action);
  void print();

  GtkWindow* window_;
  WebKitWebView* view_;
  GtkWidget* overlay_;
  std::unique_ptr<FindBar> find_;
  SourceHandle printIdle_;         // the print dialog asked for and not yet opened
  SignalConnections connections_;  // last, so they go first
};

}  // namespace trellune
