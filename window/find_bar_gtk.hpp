// The find bar of a window: a small bar over the top right of the web view
// (an overlay child, so the web view keeps the whole content area) with a
// search entry, the number of matches and buttons for the previous and next
// match, driven by the engine's find controller. Plain toolkit widgets, so
// it follows the desktop theme; each has an accessible name. The decisions
// (keys, what the bar says) are FindState's and keyInFindBar's.
#pragma once

#include <webkit2/webkit2.h>

#include "base/signal.hpp"
#include "browsing/find_state.hpp"

namespace trellune {

class FindBar {
 public:
  // The bar of `view`'s find controller, hidden; the caller places widget().
  explicit FindBar(WebKitWebView* view);
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  GtkWidget* widget() const { return frame_; }
  bool isOpen() const;

  // Shows the bar with the keyboard in its entry, the text selected, and
  // searches that text again.
  void open();
  // Hides the bar, ends the search and gives the keyboard back to the page.
  void close();
  void next();
  void previous();
  // A new document: the search ends and the bar closes; the keyboard goes
  // back to the page only if it was in the bar.
  void documentChanged();

 private:
  void textChanged();
  void search();
  void refresh();

  WebKitWebView* view_;
  WebKitFindController* finder_;
  GtkWidget* frame_;
  GtkWidget* entry_;
  GtkWidget* status_;
  FindState state_;
  SignalConnections connections_;  // last, so they go first
};

}  // namespace trellune
