/*
 * Keeps a bounded first-in, first-out queue that checks whether an entry is stale only when it
 * reaches the front, so stale entries count against the capacity until they are taken out.
 */
#include "storage/download_line.hpp"

#include <algorithm>

namespace trellune {

bool DownloadLine::push(Waiting waiting) {
  if (waiting_.size() >= capacity_) return false;
  waiting_.push_back(std::move(waiting));
  return true;
}

std::optional<DownloadLine::Waiting> DownloadLine::next(const CurrentDocument& current,
                                                        std::vector<std::uint64_t>& dropped) {
  while (!waiting_.empty()) {
    Waiting front = std::move(waiting_.front());
    waiting_.pop_front();
    if (front.webview.empty()) return front;
    // With documents 1, 1 and 2 waiting for a web view now at 2, the first two ids go to `dropped`
    // and the third entry is returned.
    if (auto document = current(front.webview); document && *document == front.document) return front;
    dropped.push_back(front.id);
  }
  return std::nullopt;
}

std::vector<std::uint64_t> DownloadLine::take(const std::function<bool(const Waiting&)>& which) {
  std::vector<std::uint64_t> taken;
  std::erase_if(waiting_, [&](const Waiting& w) {
    if (!which(w)) return false;
    taken.push_back(w.id);
    return true;
  });
  return taken;
}

void DownloadLine::remove(std::uint64_t id) {
  std::erase_if(waiting_, [id](const Waiting& w) { return w.id == id; });
}

}  // namespace trellune
