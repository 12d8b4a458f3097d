// What the user is told about a download once it ends.
#pragma once

#include <string>
#include <string_view>

namespace trellune {

// Why a download the user saved did not arrive, in the words the user reads.
enum class DownloadProblem {
  NoSpace,      // the disk holding the chosen folder is full
  ReadOnly,     // the chosen folder cannot be written to
  Network,      // the connection broke before the file arrived
  WriteFailed,  // anything else while writing or saving the file
};

// A desktop notification of the shell's own: a title and one sentence.
struct UserNotice {
  std::string title;
  std::string body;
};

// "report.pdf was saved in /home/me/Downloads." Names that are not UTF-8 are
// shown with their bytes escaped, as a notification must be UTF-8.
UserNotice downloadSavedNotice(const std::string& finalPath);
UserNotice downloadFailedNotice(const std::string& finalPath, DownloadProblem problem);

// What a failure while writing into `folder` most likely was: a read-only
// file system or a folder this user may not write (ReadOnly), a disk without
// a free block for this user (NoSpace), else WriteFailed.
DownloadProblem diagnoseDownloadFolder(const std::string& folder);

// The save dialog's title: "Save File", or "Save File from" and the origin
// the file comes from when that is known and not the origin of the page's
// web view (a frame of another site offers it, or another server sends it).
std::string saveDialogTitle(std::string_view fileOrigin, std::string_view pageOrigin);

}  // namespace trellune
