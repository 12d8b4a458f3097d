// Downloads go only where the user says: each one waits for the desktop's
// own save dialog, a cancelled one writes nothing, and the user is told
// when a saved one has arrived or failed.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/signal.hpp"
#include "browsing/dialog_gate.hpp"
#include "storage/download_line.hpp"
#include "storage/download_notice.hpp"

namespace trellune {

class WebviewRegistry;

// Makes every download of one context ask where it goes in the desktop's
// save dialog (GTK's native file chooser, which goes through the desktop
// portal where GTK uses it), proposing the suggested name made safe. Until
// the user chooses, nothing is written; a cancelled or failed download
// leaves nothing behind; a finished one takes the chosen name, not
// executable.
//
// One dialog is open at a time per context. A download that comes meanwhile
// waits for its own dialog (the engine holds it until it has a destination),
// at most `kMaxWaiting` of them; one more is cancelled with a line on
// standard error. A waiting download whose document went (a navigation, a
// web process that ended, a closed web view) is cancelled when its turn
// comes. Once a download the user saved has arrived, or has failed, `tell`
// gets the notice to show.
//
// The dialog is not modal, so it cannot hold the window: a close request
// still reaches the window, and it first cancels the open dialog and the
// waiting downloads of that window's web views (cancelQuestions). The dialog
// ends with whichever comes first: the user's answer, its download's end,
// the document that offered the file going, or its web view going (with its
// window); after that nothing else reaches it. Once the user has cancelled
// three dialogs of one document in a row, that document's downloads are
// cancelled without a dialog, with one line on standard error, until the
// user next clicks or presses a key in its web view (DialogGate). The
// dialog's title names the origin the file comes from when it is not the
// web view's own.
//
// Downloads still running when this goes (the shell exits) are cancelled
// and their partial files removed.
class Downloads {
 public:
  static constexpr std::size_t kMaxWaiting = 16;
  using Tell = std::function<void(const UserNotice&)>;

  // `context` and the registry must outlive this.
  Downloads(WebKitWebContext* context, const WebviewRegistry& webviews, Tell tell);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // Follows the web view `label` from now on: the user's clicks and key
  // presses in it, its documents going and its end.
  void watch(WebKitWebView* view, const std::string& label);
  // The user asked to close the window `windowLabel`: the open save dialog
  // and the waiting downloads of its web views are cancelled.
  void cancelQuestions(std::string_view windowLabel);

  class Download;

 private:
  friend class Download;
  // Opens the next waiting download's dialog, if no dialog is open.
  void nextDialog();
  // Whether the gate lets a download of `from` ask; says so once when not.
  bool mayAsk(const AskingDocument& from);
  // Cancels the open dialog and the waiting downloads whose document
  // `whose` picks, then opens the next dialog.
  void endQuestions(const std::function<bool(const AskingDocument&)>& whose);
  void userActed(WebKitWebView* view);
  void documentWent(WebKitWebView* view);
  void viewGone(WebKitWebView* view);

  // A web view followed, until its end.
  struct Watched {
    std::string label;
    SignalConnections connections;
  };

  const WebviewRegistry& webviews_;
  Tell tell_;
  SignalConnection started_;
  std::uint64_t lastId_ = 0;
  std::map<std::uint64_t, Download*> live_;  // owned by their engine downloads
  DownloadLine line_{kMaxWaiting};
  Download* asking_ = nullptr;  // the download whose dialog is open
  DialogGate gate_;
  std::map<WebKitWebView*, Watched> watched_;
};

}  // namespace trellune
