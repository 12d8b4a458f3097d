// What makes a window's web view a browser view: the keys every browser tab
// has (reload, find, print, full screen), back and forward on
// Alt+Left/Alt+Right and on the mouse's back and forward buttons, the find
// bar over the web view, and the print dialog, which the page's print() opens
// too. The decisions are browsing/view_keys' and browsing/dialog_gate's; this
// layer only listens and acts.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/signal.hpp"
#include "browsing/dialog_gate.hpp"
#include "browsing/view_keys.hpp"

namespace trellune {

class FindBar;
class PrintDialog;

class BrowserView {
 public:
  // Puts `view` into an overlay with its find bar (hidden); the window packs
  // content() where the web view goes. The window and the web view must
  // outlive this; `label` is the web view's.
  //
  // One print dialog is open at a time. Ctrl+P always opens it; the page's
  // print() opens it unless the user has cancelled three in a row of those
  // its document asked for, and not clicked or typed in the page since
  // (one line on standard error says so).
  BrowserView(GtkWindow* window, WebKitWebView* view, std::string label);
  ~BrowserView();
  BrowserView(const BrowserView&) = delete;
  BrowserView& operator=(const BrowserView&) = delete;

  GtkWidget* content() const { return overlay_; }
  // The user asked to close the window: its print dialog, if open, closes
  // without printing.
  void closeDialogs();

 private:
  void act(ViewAction action);
  // Opens the print dialog, for the page's document `asker` if it asked.
  void print(std::optional<AskingDocument> asker);
  void pageAsksToPrint();
  void documentChanged();

  GtkWindow* window_;
  WebKitWebView* view_;
  std::string label_;
  GtkWidget* overlay_;
  std::unique_ptr<FindBar> find_;
  std::uint64_t document_ = 0;                // counts the documents that went
  DialogGate printGate_;                      // for the page's print()
  std::unique_ptr<PrintDialog> printDialog_;  // while open
  std::optional<AskingDocument> printAsker_;  // of the open dialog, when the page asked for it
  SignalConnections connections_;             // last, so they go first
};

}  // namespace trellune
