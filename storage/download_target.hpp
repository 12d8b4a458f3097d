// Where a file that a page offers for download is written: the name proposed
// to the user, a private folder that holds the file while it arrives, and
// the move to the name the user chose, without execute permission.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace trellune {

// The name to propose in the save dialog for the file name a page or server
// suggests. Only the last component is kept (after the last '/' or '\');
// control characters, bidirectional formatting characters (which can show a
// name reversed, hiding its real extension) and bytes that are not UTF-8
// become '_'; spaces around it and leading dots (which would hide the file)
// go; a name longer than 255 bytes is shortened before its extension.
// "download" when nothing is left.
std::string proposedDownloadName(std::string_view suggested);

// One download on its way to the file the user chose. The engine writes into
// a new folder of mode 0700 beside that file, named after it with ".part"
// and a random suffix, so a partial file never has the chosen name and
// nobody else can read or swap it. `commit` gives the finished file the mode
// a new file gets under the process's umask, without execute bits, moves it
// to the chosen name (replacing a file there, as a save dialog confirms) and
// removes the folder; anything not committed is removed, folder and all,
// when the target is discarded or destroyed.
class DownloadTarget {
 public:
  // Makes the private folder beside `chosenPath`, an absolute path whose last
  // component is a file name.
  static Result<DownloadTarget> create(const std::string& chosenPath);

  DownloadTarget(DownloadTarget&& other) noexcept;
  DownloadTarget& operator=(DownloadTarget&& other) noexcept;
  DownloadTarget(const DownloadTarget&) = delete;
  DownloadTarget& operator=(const DownloadTarget&) = delete;
  ~DownloadTarget();

  // Where the engine writes the file while it arrives.
  const std::string& writePath() const { return writePath_; }
  const std::string& finalPath() const { return finalPath_; }

  // Moves the finished file to the chosen name. On failure nothing of the
  // download is left.
  Status commit();
  // Removes what was written and the private folder.
  void discard();

 private:
  DownloadTarget(std::string partFolder, std::string finalPath);

  std::string partFolder_;  // empty once committed or discarded
  std::string writePath_;
  std::string finalPath_;
};

}  // namespace trellune
