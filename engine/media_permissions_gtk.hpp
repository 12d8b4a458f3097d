// Camera, microphone, screen sharing and location requests of pages ask the
// user in a dialog of the window, naming the origin of the page that asks;
// the answer holds for that origin until the shell exits (screen sharing
// asks every time). Device information follows a granted camera or
// microphone; any other kind of request keeps the engine's default. The
// engine's permission-state queries are answered from the same answers,
// under the same origin: the page's, whichever frame asks.
// Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "base/gobject_ptr.hpp"
#include "base/signal.hpp"
#include "consent/media_consent.hpp"

namespace trellune {

class WebviewRegistry;

class MediaPermissions {
 public:
  // The registry must outlive this.
  explicit MediaPermissions(const WebviewRegistry& webviews) : webviews_(webviews) {}
  ~MediaPermissions();
  MediaPermissions(const MediaPermissions&) = delete;
  MediaPermissions& operator=(const MediaPermissions&) = delete;

  // Answers the requests of the web view `label` from now on.
  void watch(WebKitWebView* view, const std::string& label);

 private:
  // A request waiting for the user, for the document that made it.
  struct Pending {
    GObjectPtr<WebKitPermissionRequest> request;
    Capabilities asked;
    std::string origin;
    std::uint64_t document = 0;
  };
  // What one web view waits for: its requests in arrival order, the dialog
  // that asks about the first one, the window whose activation it awaits.
  struct Asking {
    WebKitWebView* view = nullptr;
    std::deque<Pending> pending;
    // The open question. Held here and nowhere else; whichever end comes
    // first (an answer, the document or the web view going, or the dialog
    // destroyed with its window) takes it, so the others find none.
    GObjectPtr<GtkWidget> dialog;
    SignalConnections dialogHandlers;
    GtkWindow* awaitedWindow = nullptr;
    SignalConnection awaitHandler;  // on awaitedWindow
    SignalConnections viewHandlers;
  };

  gboolean request(WebKitWebView* view, WebKitPermissionRequest* request);
  gboolean query(WebKitWebView* view, WebKitPermissionStateQuery* query);
  // Shows the next question of `label` when its window is active.
  void pump(const std::string& label);
  void answered(const std::string& label, bool allowed);
  // The dialog was destroyed by someone else (with its window): what it
  // asked, and what waited behind it, is denied unanswered.
  void dialogDestroyed(const std::string& label);
  // Destroys the open dialog, if any.
  void closeDialog(Asking& asking);
  // The web view's document went: what it asked is denied unanswered.
  void documentWent(const std::string& label);
  void stopWaiting(Asking& asking);
  void ended(const std::string& label);
  void release(Asking& asking);

  const WebviewRegistry& webviews_;
  ConsentTable answers_;
  std::map<std::string, Asking> asking_;  // by web view label
};

}  // namespace trellune
