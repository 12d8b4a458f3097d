/*
 * Puts the end of a download into words: both notices split the final path into name and folder,
 * and a failure adds a phrase chosen by its problem, which a probe of the folder can supply.
 */
#include "storage/download_notice.hpp"

#include <glib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <memory>
#include <utility>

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
      // Shares the return below, which also covers a value outside the enum.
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
  // Tested before free space, so a full read-only disk gives ReadOnly; access() goes by the real
  // user id, not the effective one.
  if ((info.f_flag & ST_RDONLY) != 0 || ::access(folder.c_str(), W_OK) != 0) return DownloadProblem::ReadOnly;
  // f_bavail leaves out blocks reserved for root, so it can be zero while f_bfree is not.
  if (info.f_bavail == 0) return DownloadProblem::NoSpace;
  return DownloadProblem::WriteFailed;
}

std::string saveDialogTitle(std::string_view fileOrigin, std::string_view pageOrigin) {
  // An opaque origin is written as "null" and would tell the user nothing, so it gets the plain
  // title.
  if (fileOrigin.empty() || fileOrigin == "null" || fileOrigin == pageOrigin) return std::string(tr("Save File"));
  return fillText(tr("Save File from {0}"), {fileOrigin});
}

}  // namespace trellune
