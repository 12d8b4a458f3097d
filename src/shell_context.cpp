#include "src/shell_context.hpp"

#include "access/url.hpp"
#include "config/access_grant.hpp"
#include "config/permission_catalogue.hpp"

namespace trellune {

Result<ShellContext> buildShellContext() {
  ShellContext context;

  // 1. Settings: the window address must be an absolute URL.
  const auto& window = context.settings->windows[0];
  auto url = parseUrl(window.url);
  if (!url) return fail("invalid window url `" + std::string(window.url) + "`: " + url.error());
  context.windowUrl = url->href();

  // 2. Local assets.
  context.assets = &embeddedAssets();

  // 3. Identity: the version must be a semantic version.
  auto version = SemVer::parse(context.identity->version);
  if (!version) return Error{version.error()};
  context.version = *version;

  // 4. The access grant, resolved into its table; a built-in pattern that
  // does not compile ends start-up here.
  auto grant = CommandGrantTable::resolve(builtinAccessGrant(), builtinPermissionCatalogue());
  if (!grant) return fail("the access grant does not resolve: " + grant.error());
  context.grant = std::make_shared<const CommandGrantTable>(std::move(grant).value());

  // 5. Final assembly.
  context.defaultIcon = defaultWindowIcon();
  if (context.settings->pageBridgeGlobal) context.bridgeScripts = scripts::bridgeScripts();
  context.pattern = std::string(context.settings->security.pattern);
  return context;
}

}  // namespace trellune
