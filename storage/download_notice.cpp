#include "storage/download_notice.hpp"

#include <glib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "base/texts.hpp"

namespace trellune {
namespace {

struct GFree {
  void operator()(gchar* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFree>;

// The file's name and its folder, as UTF-8 a person can read.
std::pair<std::string, std::string> shownParts(const std::string& finalPath) {
  GText name(g_filename_display_basename(finalPath.c_str()));
  GText folderPath(g_path_get_dirname(finalPath.c_str()));
  GText folder(g_filename_display_name(folderPath.get()));
  return {name.get(), folder.get()};
}

std::string_view reason(DownloadProblem problem) {
  switch (problem) {
    case DownloadProblem::NoSpace:
      return tr("the disk is full");
    case DownloadProblem::ReadOnly:
      return tr("the folder cannot be written to");
    case DownloadProblem::Network:
      return tr("the connection was lost");
    case DownloadProblem::WriteFailed:
      break;
  }
  return tr("the file could not be written");
}

}  // namespace

UserNotice downloadSavedNotice(const std::string& finalPath) {
  auto [name, folder] = shownParts(finalPath);
  return {std::string(tr("Download finished")), fillText(tr("{0} was saved in {1}."), {name, folder})};
}

UserNotice downloadFailedNotice(const std::string& finalPath, DownloadProblem problem) {
  auto [name, folder] = shownParts(finalPath);
  return {std::string(tr("Download failed")),
          fillText(tr("{0} could not be saved in {1}: {2}."), {name, folder, reason(problem)})};
}

DownloadProblem diagnoseDownloadFolder(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return DownloadProblem::WriteFailed;
  if ((info.f_flag & ST_RDONLY) != 0 || ::access(folder.c_str(), W_OK) != 0) return DownloadProblem::ReadOnly;
  if (info.f_bavail == 0) return DownloadProblem::NoSpace;
  return DownloadProblem::WriteFailed;
}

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
