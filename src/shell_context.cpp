#include "src/shell_context.hpp"

#include <glib.h>

#include "bridge/gobject_ptr.hpp"

namespace trellune {

Result<ShellContext> buildShellContext() {
  ShellContext context;

  // The window address must be an absolute URL.
  const std::string url(kSettings.windows[0].url);
  GError* raw = nullptr;
  GUriPtr parsed(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &raw));
  GErrorPtr error(raw);
  if (!parsed) return fail("invalid window url `" + url + "`: " + error->message);
  context.windowUrl = url;

  auto version = SemVer::parse(kIdentity.version);
  if (!version) return Error{version.error()};
  context.version = *version;

  context.defaultIcon = defaultWindowIcon();
  context.pattern = std::string(kSettings.security.pattern);
  return context;
}

}  // namespace trellune
