/*
 * Fills a uniquely named sibling of the target, renames it into place, then flushes the folder.
 * The steps up to the rename run in one lambda, so a failure at any of them reaches the same
 * unlink. Fd closes its descriptor on early returns, and systemError turns errno into the returned
 * message, so it has to follow the failing call directly.
 */
#include "storage/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace trellune {
namespace {

Error systemError(std::string_view what, const std::string& path) {
  return fail(std::string(what) + " " + path + ": " + std::strerror(errno));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// "a" gives ".", "/a" gives "/", and "/x/a" gives "/x".
std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A write may take only part: of 10 bytes with 4 accepted, the next pass sends the other 6.
Status writeAll(int fd, std::string_view contents, const std::string& path) {
  while (!contents.empty()) {
    ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return systemError("cannot write", path);
    }
    contents.remove_prefix(static_cast<size_t>(written));
  }
  return okStatus();
}

}  // namespace

Status writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode) {
  std::string temporary = path + ".XXXXXX";
  // mkostemp replaces the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  Fd file(::mkostemp(name.data(), O_CLOEXEC));
  if (file.get() < 0) return systemError("cannot create a temporary file for", path);
  temporary.assign(name.data());

  auto written = [&]() -> Status {
    // Set before the rename, so the target never appears with the temporary file's mode; fchmod
    // also ignores the umask.
    if (::fchmod(file.get(), static_cast<mode_t>(mode)) != 0) return systemError("cannot set the mode of", temporary);
    if (auto status = writeAll(file.get(), contents, temporary); !status) return status;
    if (::fsync(file.get()) != 0) return systemError("cannot flush", temporary);
    // Closed by hand because the destructor drops the result of close; release() leaves -1 behind,
    // which prevents a second close.
    if (::close(file.release()) != 0) return systemError("cannot close", temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return systemError("cannot rename over", path);
    return okStatus();
  }();
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  // The rename itself reaches the disk with the folder's entry.
  const std::string folder = folderOf(path);
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) return systemError("cannot flush the folder", folder);
  return okStatus();
}

}  // namespace trellune
