// The line of downloads that wait for the save dialog while another one is
// open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trellune {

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
