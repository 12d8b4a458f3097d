// Packaging tool: records the package format in a built executable's marker,
// so that the packaged shell reports how it was installed.
//
//   set_package_format EXECUTABLE FORMAT
//
// The file is rewritten in place through a temporary file beside it and a
// rename, keeping its mode, so an interrupted run leaves the old executable.

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <string>
#include <utility>

#include "config/package_format.hpp"
#include "tools/codegen.hpp"

namespace {

int failWith(const std::string& message) { return trellune::codegen::failWith("set_package_format", message); }
int failWith(const trellune::Error& error) { return failWith(error.describe().c_str()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return failWith("usage: set_package_format EXECUTABLE FORMAT");
  const std::string path = argv[1];

  gchar* raw = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &raw, &length, &error)) {
    std::string message = error->message;
    g_error_free(error);
    return failWith(message);
  }
  std::string image(raw, length);
  g_free(raw);

  if (auto status = trellune::recordPackageFormat(image, argv[2]); !status)
    return failWith(trellune::prefixed(path + ": ", std::move(status).failure()));

  GStatBuf info;
  if (g_stat(path.c_str(), &info) != 0) return failWith(path + ": cannot read its mode");
  if (!g_file_set_contents_full(path.c_str(), image.data(), static_cast<gssize>(image.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, static_cast<int>(info.st_mode & 07777), &error)) {
    std::string message = error->message;
    g_error_free(error);
    return failWith(message);
  }
  return 0;
}
