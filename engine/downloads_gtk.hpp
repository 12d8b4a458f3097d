// Downloads go only where the user says: each one waits for the desktop's
// own save dialog, a cancelled one writes nothing, and the user is told
// when a saved one has arrived or failed.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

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

  class Download;

 private:
  friend class Download;
  // Opens the next waiting download's dialog, if no dialog is open.
  void nextDialog();

  WebKitWebContext* context_;
  const WebviewRegistry& webviews_;
  Tell tell_;
  gulong handler_ = 0;
  std::uint64_t lastId_ = 0;
  std::map<std::uint64_t, Download*> live_;  // owned by their engine downloads
  DownloadLine line_{kMaxWaiting};
  Download* asking_ = nullptr;  // the download whose dialog is open
};

}  // namespace trellune
