#include "storage/download_target.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

namespace trellune {
namespace {

constexpr size_t kMaxNameBytes = 255;  // a file name on the usual Linux file systems
// Room kept in the private folder's name for ".XXXXXX.part".
constexpr size_t kMaxPartStemBytes = 200;
// What a name that may not stand as given becomes.
constexpr char kReplacement = '_';
constexpr std::string_view kFallbackName = "download";
// The file the engine writes inside the private folder; it may add a
// suffix of its own for a file still arriving.
constexpr std::string_view kWriteName = "download";

struct CodeRange {
  gunichar first;
  gunichar last;
};
// Characters never kept in a proposed name: C0 and C1 controls, DEL, and the
// bidirectional marks, embeddings, overrides and isolates.
constexpr std::array kRefused{
    CodeRange{0x00, 0x1F},     CodeRange{0x7F, 0x9F},     CodeRange{0x061C, 0x061C},
    CodeRange{0x200E, 0x200F}, CodeRange{0x202A, 0x202E}, CodeRange{0x2066, 0x2069},
};

bool refused(gunichar c) {
  for (const auto& range : kRefused)
    if (c >= range.first && c <= range.last) return true;
  return false;
}

// The longest prefix of `text` of at most `limit` bytes that ends on a
// character boundary (`text` is valid UTF-8).
std::string_view utf8Prefix(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Shortens a valid UTF-8 name to `limit` bytes, keeping a short extension.
std::string shorten(const std::string& name, size_t limit) {
  if (name.size() <= limit) return name;
  std::string_view view(name);
  auto dot = view.rfind('.');
  std::string_view extension =
      dot != std::string_view::npos && dot > 0 && view.size() - dot <= 16 ? view.substr(dot) : std::string_view();
  std::string out(utf8Prefix(view.substr(0, view.size() - extension.size()), limit - extension.size()));
  out += extension;
  return out;
}

std::string systemFailure(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// The process's file-mode creation mask, read without changing it; the
// strictest mask when it cannot be read.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  return 077;
}

// Removes the entries of `folder` (files, and empty folders) and the folder.
void removeFolder(const std::string& folder) {
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      if (::unlinkat(::dirfd(dir), entry->d_name, 0) != 0) ::unlinkat(::dirfd(dir), entry->d_name, AT_REMOVEDIR);
    }
    ::closedir(dir);
  }
  ::rmdir(folder.c_str());
}

}  // namespace

std::string proposedDownloadName(std::string_view suggested) {
  if (auto cut = suggested.find_last_of("/\\"); cut != std::string_view::npos) suggested.remove_prefix(cut + 1);

  std::string name;
  const char* at = suggested.data();
  const char* end = at + suggested.size();
  while (at < end) {
    gunichar c = g_utf8_get_char_validated(at, end - at);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      name += kReplacement;  // not UTF-8: one byte at a time
      ++at;
      continue;
    }
    const char* next = g_utf8_next_char(at);
    if (refused(c))
      name += kReplacement;
    else
      name.append(at, next);
    at = next;
  }

  auto first = name.find_first_not_of(" .");
  if (first == std::string::npos) return std::string(kFallbackName);
  name.erase(0, first);
  name.erase(name.find_last_not_of(' ') + 1);
  // A cut without an extension to keep can end on a space.
  std::string shortened = shorten(name, kMaxNameBytes);
  shortened.erase(shortened.find_last_not_of(' ') + 1);
  return shortened;
}

Result<DownloadTarget> DownloadTarget::create(const std::string& chosenPath) {
  auto slash = chosenPath.rfind('/');
  const std::string name = slash == std::string::npos ? "" : chosenPath.substr(slash + 1);
  if (chosenPath.empty() || chosenPath.front() != '/' || name.empty() || name == "." || name == "..")
    return fail("not the path of a file: " + chosenPath);
  const std::string folder = slash == 0 ? "" : chosenPath.substr(0, slash);

  // Names made of the user's choice need not be UTF-8; cut on a byte count.
  std::string stem = name.substr(0, kMaxPartStemBytes);
  std::string part = folder + "/" + stem + ".XXXXXX.part";
  if (g_mkdtemp_full(part.data(), 0700) == nullptr)
    return fail(systemFailure("cannot make a folder for the download beside", chosenPath));
  return DownloadTarget(std::move(part), chosenPath);
}

DownloadTarget::DownloadTarget(std::string partFolder, std::string finalPath)
    : partFolder_(std::move(partFolder)),
      writePath_(partFolder_ + "/" + std::string(kWriteName)),
      finalPath_(std::move(finalPath)) {}

DownloadTarget::DownloadTarget(DownloadTarget&& other) noexcept
    : partFolder_(std::exchange(other.partFolder_, {})),
      writePath_(std::move(other.writePath_)),
      finalPath_(std::move(other.finalPath_)) {}

DownloadTarget& DownloadTarget::operator=(DownloadTarget&& other) noexcept {
  if (this != &other) {
    discard();
    partFolder_ = std::exchange(other.partFolder_, {});
    writePath_ = std::move(other.writePath_);
    finalPath_ = std::move(other.finalPath_);
  }
  return *this;
}

DownloadTarget::~DownloadTarget() { discard(); }

Status DownloadTarget::commit() {
  if (partFolder_.empty()) return fail("the download was already settled: " + finalPath_);
  auto moved = [&]() -> Status {
    struct stat info {};
    if (::lstat(writePath_.c_str(), &info) != 0) return fail(systemFailure("cannot find the download", writePath_));
    if (!S_ISREG(info.st_mode)) return fail("the download is not a plain file: " + writePath_);
    if (::chmod(writePath_.c_str(), 0666 & ~currentUmask()) != 0)
      return fail(systemFailure("cannot set the mode of", writePath_));
    if (::rename(writePath_.c_str(), finalPath_.c_str()) != 0)
      return fail(systemFailure("cannot move the download to", finalPath_));
    return okStatus();
  }();
  discard();
  return moved;
}

void DownloadTarget::discard() {
  if (partFolder_.empty()) return;
  removeFolder(std::exchange(partFolder_, {}));
}

}  // namespace trellune
