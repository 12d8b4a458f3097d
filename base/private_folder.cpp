/*
 * Brings a folder to mode 0700 in three stages: create what is missing, gather facts through an
 * open descriptor, then act on a decision. The decision is made by privateFolderStep, which
 * touches no files and depends only on its arguments. The check and the mode change use the same
 * descriptor, so both concern one folder even if the path is replaced in between.
 */
#include "base/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trellune {
namespace {

constexpr unsigned kPrivateMode = 0700;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Error systemError(const char* what, const std::string& path, int code) {
  return fail(std::string(what) + " " + path + ": " + std::strerror(code));
}

// Creates each missing folder of `path`, from the top down, with mode 0700.
Status createMissing(const std::string& path) {
  struct stat info {};
  // Anything already at the path counts as present here, even a file or a link; makeFolderPrivate
  // judges the last component later.
  if (::lstat(path.c_str(), &info) == 0) return okStatus();
  if (errno != ENOENT) return systemError("cannot look at", path, errno);
  const auto slash = path.find_last_of('/');
  // For "/a/b" this makes "/a" first. A slash at position 0 ends the recursion, so the root is
  // never created.
  if (slash != std::string::npos && slash > 0)
    if (auto parent = createMissing(path.substr(0, slash)); !parent) return parent;
  // EEXIST is accepted because another process may have made the folder since the lstat call.
  if (::mkdir(path.c_str(), kPrivateMode) != 0 && errno != EEXIST) return systemError("cannot create", path, errno);
  return okStatus();
}

}  // namespace

FolderDecision privateFolderStep(const FolderFacts& facts, unsigned user) {
  switch (facts.kind) {
    case FolderKind::Missing:
      return {FolderStep::Create, {}};
    case FolderKind::SymbolicLink:
      return {FolderStep::LeaveAlone, "it is a symbolic link, which the shell does not follow to change modes"};
    case FolderKind::NotAFolder:
      return {FolderStep::LeaveAlone, "it is not a folder"};
    case FolderKind::Folder:
      break;
  }
  if (facts.owner != user) return {FolderStep::LeaveAlone, "it belongs to another account"};
  // The mask removes the file type bits, so 040700 compares as 0700, while a set-group-ID folder
  // with 02700 does not match and is reset.
  if ((facts.mode & 07777) == kPrivateMode) return {FolderStep::Keep, {}};
  return {FolderStep::SetPrivate, {}};
}

Status makeFolderPrivate(const std::string& folder) {
  if (auto made = createMissing(folder); !made) return made;
  FolderFacts facts;
  // O_NOFOLLOW covers only the last component of the path; links higher up are still followed.
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    // Saved at once, because later calls may overwrite errno.
    const int code = errno;
    if (code != ELOOP && code != ENOTDIR) return systemError("cannot open", folder, code);
    // A link to a folder reads as "not a folder" too: tell the two apart
    // for the message only; nothing is changed either way.
    struct stat info {};
    const bool link = ::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    facts.kind = link ? FolderKind::SymbolicLink : FolderKind::NotAFolder;
  } else {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return systemError("cannot look at", folder, errno);
    facts = FolderFacts{FolderKind::Folder, static_cast<unsigned>(info.st_uid), static_cast<unsigned>(info.st_mode)};
  }
  const FolderDecision decision = privateFolderStep(facts, static_cast<unsigned>(::geteuid()));
  switch (decision.step) {
    case FolderStep::Keep:
      return okStatus();
    case FolderStep::SetPrivate:
      if (::fchmod(fd.get(), kPrivateMode) != 0) return systemError("cannot change the mode of", folder, errno);
      return okStatus();
    case FolderStep::LeaveAlone:
      return fail(folder + ": " + std::string(decision.reason));
    case FolderStep::Create:
      break;
  }
  return fail(folder + ": it went away while it was being made");
}

}  // namespace trellune
