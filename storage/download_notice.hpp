// What the user is told about a download once it ends, and the line of
// downloads that wait for the save dialog while another one is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// Downloads that wait for the save dialog, in arrival order. Each waits on
// behalf of one document of one web view; one whose document went before
// its turn came is dropped.
class DownloadLine {
 public:
  struct Waiting {
    std::uint64_t id;
    std::string webview;         // empty: no web view; its turn always comes
    std::uint64_t document = 0;  // the web view's document when it came
  };
  // The current document of a web view; none once the web view is gone.
  using CurrentDocument = std::function<std::optional<std::uint64_t>(const std::string& webview)>;

  explicit DownloadLine(std::size_t capacity) : capacity_(capacity) {}

  // False, and nothing queued, when `capacity` downloads already wait.
  bool push(Waiting waiting);
  // The first download whose document is still current; the ones passed
  // over on the way are appended to `dropped`.
  std::optional<Waiting> next(const CurrentDocument& current, std::vector<std::uint64_t>& dropped);
  // Forgets a waiting download that ended on its own.
  void remove(std::uint64_t id);
  // Takes out the waiting downloads that `which` picks, in arrival order.
  std::vector<std::uint64_t> take(const std::function<bool(const Waiting&)>& which);
  std::size_t size() const { return waiting_.size(); }

 private:
  std::size_t capacity_;
  std::deque<Waiting> waiting_;
};

}  // namespace trellune
