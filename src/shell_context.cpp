#include "src/shell_context.hpp"

#include "access/url.hpp"
#include "config/access_grant.hpp"
#include "config/permission_catalogue.hpp"
#include "config/semver.hpp"

namespace trellune {

Result<ShellContext> buildShellContext() {
  ShellContext context;

  // 1. Settings: the window address must be an absolute URL.
  const auto& window = context.settings->windows[0];
  if (auto url = parseUrl(window.url); !url)
    return prefixed("invalid window url `" + std::string(window.url) + "`: ", std::move(url).failure());

  // 2. Local assets.
  context.assets = &embeddedAssets();

  // 3. Identity: the version must be a semantic version.
  TRELLUNE_CHECK(SemVer::parse(context.identity->version));

  // 4. The access grant, resolved into its table; a built-in pattern that
  // does not compile ends start-up here.
  auto grant = CommandGrantTable::resolve(builtinAccessGrant(), builtinPermissionCatalogue());
  if (!grant) return prefixed("the access grant does not resolve: ", std::move(grant).failure());
  context.grant = std::make_shared<const CommandGrantTable>(std::move(grant).value());

  // 5. Final assembly.
  context.defaultIcon = defaultWindowIcon();
  if (context.settings->pageBridgeGlobal) context.bridgeScripts = scripts::bridgeScripts();
  return context;
}

}  // namespace trellune
