/*
 * Decides whether a command sent from a page may run and where it goes. CommandGrantTable::resolve
 * expands the grant's permission identifiers through the catalogue into two maps from command key
 * to entries, one for allowed and one for denied commands. For an invocation, the page URL is
 * classified as local or remote, decide() works out whether the key needs a check, and admit()
 * picks the entries that fit the origin and the labels. The table has to be built first: without
 * one, a key that needs a check is refused.
 */
#include "access/access_check.hpp"

#include <array>

#include "config/identifiers.hpp"

namespace trellune {
namespace {

// The custom schemes the shell registers with the web view.
constexpr std::array<std::string_view, 2> kShellSchemes = {ids::kIpcScheme, ids::kAssetScheme};
constexpr std::string_view kLocalHost = "localhost";

// Permission sets nest; deeper nesting than this is taken as a cycle.
constexpr int kMaxSetDepth = 8;

// What the grant's errors begin with.
constexpr std::string_view kGrantContext = "access grant: ";

// Pointers into the catalogue passed to resolve(), which uses them only while it runs, so the
// catalogue need not outlive the table.
struct ResolvedPermission {
  const PermissionManifest* manifest;
  const Permission* permission;
};

Status expandPermission(const PermissionCatalogue& catalogue, std::string_view identifier, int depth,
                        std::vector<ResolvedPermission>& out);

Status expandMember(const PermissionCatalogue& catalogue, const PermissionManifest& manifest, std::string_view name,
                    int depth, std::vector<ResolvedPermission>& out) {
  // Identifiers from the grant start at depth 0 and each nested set adds one, so depths 0 to 8
  // pass. A set that contains itself is refused at depth 9 instead of recursing forever.
  if (depth > kMaxSetDepth)
    return fail("permission set '" + manifest.key + ":" + std::string(name) + "' nests too deeply");
  // Sets are looked up before permissions, so a name present in both resolves to the set.
  if (const auto set = manifest.sets.find(name); set != manifest.sets.end()) {
    for (const auto& member : set->second) {
      // A member with a colon names another manifest's set.
      TRELLUNE_CHECK(member.find(':') != std::string::npos ? expandPermission(catalogue, member, depth + 1, out)
                                                           : expandMember(catalogue, manifest, member, depth + 1, out));
    }
    return okStatus();
  }
  if (const auto permission = manifest.permissions.find(name); permission != manifest.permissions.end()) {
    // Nothing removes duplicates: a permission reached through two sets is listed twice and yields
    // its entries twice.
    out.push_back({&manifest, &permission->second});
    return okStatus();
  }
  return fail("unknown permission '" + manifest.key + ":" + std::string(name) + "'");
}

// An identifier is the manifest key, a colon and a name: the name follows
// the last colon ("core:app:default" names "default" of "core:app").
Status expandPermission(const PermissionCatalogue& catalogue, std::string_view identifier, int depth,
                        std::vector<ResolvedPermission>& out) {
  const auto colon = identifier.rfind(':');
  if (colon == std::string_view::npos) return fail("malformed permission identifier '" + std::string(identifier) + "'");
  const auto manifest = catalogue.find(identifier.substr(0, colon));
  if (manifest == catalogue.end()) return fail("unknown permission manifest in '" + std::string(identifier) + "'");
  return expandMember(catalogue, manifest->second, identifier.substr(colon + 1), depth, out);
}

// Builds the shape that splitCommandKey takes apart. admit() compares whole keys, so a change to
// the prefix or the bar must be made on both sides.
std::string commandKey(const PermissionManifest& manifest, std::string_view command) {
  return std::string(kModuleCommandPrefix) + std::string(moduleNameOfManifest(manifest.key)) + "|" +
         std::string(command);
}

Result<std::vector<GlobPattern>> compileGlobs(const std::vector<std::string_view>& patterns) {
  std::vector<GlobPattern> globs;
  for (auto text : patterns) {
    TRELLUNE_TRY(auto glob, GlobPattern::compile(text));
    globs.push_back(std::move(glob));
  }
  return globs;
}

// The entries of one command key, in order: local first, then one per
// remote-origin pattern; each compiles its own patterns.
Status appendEntries(const AccessGrant& grant, GrantEntries& entries) {
  const auto makeEntry = [&grant]() -> Result<GrantEntry> {
    TRELLUNE_TRY(auto windows, compileGlobs(grant.windows));
    TRELLUNE_TRY(auto webviews, compileGlobs(grant.webviews));
    return GrantEntry{std::nullopt, std::move(windows), std::move(webviews), std::nullopt};
  };
  if (grant.local) {
    TRELLUNE_TRY(auto entry, makeEntry());
    entries.push_back(std::move(entry));
  }
  // A grant with local set and two remote origins gives three entries per key. One with neither
  // gives none, and the key then admits nothing.
  for (auto source : grant.remoteOrigins) {
    TRELLUNE_TRY(auto entry, makeEntry());
    TRELLUNE_TRY(entry.remote, RemoteOriginPattern::compile(source));
    entries.push_back(std::move(entry));
  }
  return okStatus();
}

}  // namespace

InvocationOrigin InvocationOrigin::local() { return InvocationOrigin{}; }

InvocationOrigin InvocationOrigin::remote(std::string url) {
  InvocationOrigin origin;
  origin.local_ = false;
  // The parse reads url, so it has to come before the string is moved into url_.
  if (auto parsed = parseUrl(url)) origin.parsed_ = std::move(*parsed);
  origin.url_ = std::move(url);
  return origin;
}

// Text that does not parse falls through to remote without a parsed URL, so no remote pattern
// matches it and a checked command from it is refused.
InvocationOrigin classifyOrigin(std::string_view url) {
  auto parsed = parseUrl(url);
  if (parsed) {
    const bool assetOrigin = parsed->scheme() == ids::kAssetScheme && parsed->host() == kLocalHost;
    bool shellScheme = false;
    for (auto scheme : kShellSchemes) shellScheme = shellScheme || parsed->scheme() == scheme;
    if (assetOrigin || shellScheme) return InvocationOrigin::local();
  }
  // The address is parsed once; the remote origin keeps the parse.
  InvocationOrigin origin;
  origin.local_ = false;
  if (parsed) origin.parsed_ = std::move(*parsed);
  origin.url_ = std::string(url);
  return origin;
}

Result<RemoteOriginPattern> RemoteOriginPattern::compile(std::string_view source) {
  TRELLUNE_TRY(auto pattern, compileRemoteOriginPattern(source));
  return RemoteOriginPattern(std::string(source), std::move(pattern));
}

bool RemoteOriginPattern::matches(const InvocationOrigin& origin) const {
  const Url* url = origin.parsedUrl();
  return !origin.isLocal() && url != nullptr && pattern_.test(*url);
}

bool GrantEntry::contextMatches(const InvocationOrigin& origin) const {
  if (isLocal()) return origin.isLocal();
  return remote->matches(origin);
}

// One matching label is enough, whichever list it comes from. An entry with two empty lists
// matches no label and so admits nothing.
bool GrantEntry::labelsMatch(std::string_view windowLabel, std::string_view webviewLabel) const {
  for (const auto& glob : webviews)
    if (glob.matches(webviewLabel)) return true;
  for (const auto& glob : windows)
    if (glob.matches(windowLabel)) return true;
  return false;
}

Result<CommandGrantTable> CommandGrantTable::resolve(const AccessGrant& grant, const PermissionCatalogue& catalogue) {
  std::vector<ResolvedPermission> permissions;
  for (auto identifier : grant.permissions)
    if (auto status = expandPermission(catalogue, identifier, 0, permissions); !status)
      return prefixed(kGrantContext, std::move(status).failure());

  CommandGrantTable table;
  const auto add = [&grant](KeyMap& map, std::string key) -> Status {
    // The subscript creates the key on first use and finds it again later, so the entries of
    // several permissions naming one command collect under one key.
    auto status = appendEntries(grant, map[std::move(key)]);
    if (!status) return prefixed(kGrantContext, std::move(status).failure());
    return okStatus();
  };
  for (const auto& [manifest, permission] : permissions) {
    for (const auto& command : permission->allow) TRELLUNE_CHECK(add(table.admitted_, commandKey(*manifest, command)));
    for (const auto& command : permission->deny) TRELLUNE_CHECK(add(table.denied_, commandKey(*manifest, command)));
  }
  return table;
}

// Denials come first and win over any admission. They look at the origin alone: a command denied
// for local content is refused in every window, even one whose label the entry's patterns do not
// match.
AdmittedEntries CommandGrantTable::admit(std::string_view key, std::string_view windowLabel,
                                         std::string_view webviewLabel, const InvocationOrigin& origin) const {
  if (const auto denied = denied_.find(key); denied != denied_.end())
    for (const auto& entry : denied->second)
      if (entry.contextMatches(origin)) return {};
  const auto found = admitted_.find(key);
  if (found == admitted_.end()) return {};
  // The pointers refer to entries inside this table, so they hold only while the table lives
  // unchanged.
  AdmittedEntries selected;
  for (const auto& entry : found->second)
    if (entry.contextMatches(origin) && entry.labelsMatch(windowLabel, webviewLabel)) selected.push_back(&entry);
  return selected;
}

AccessDecision decide(const CommandGrantTable* table, std::string_view key, std::string_view windowLabel,
                      std::string_view webviewLabel, const InvocationOrigin& origin) {
  AccessRoute route;
  const auto name = splitCommandKey(key);
  const bool moduleCommand = name.has_value();
  // The bridge's own commands, which only carry what the shell gave the
  // page back to it, are not checked.
  const bool internal = key == ids::kChannelFetchCommand || key == ids::kDocumentResumeCommand;
  // A key without the module prefix passes unchecked from local content unless the table asks for
  // application commands; the same key from a remote page is checked.
  const bool checked =
      !internal && (moduleCommand || !origin.isLocal() || (table != nullptr && table->checkAppCommands()));
  if (checked) {
    if (table != nullptr) route.entries = table->admit(key, windowLabel, webviewLabel, origin);
    if (route.entries.empty()) return accessRefused(key);
  }
  if (!moduleCommand) {
    route.target = AccessRoute::Target::AppCommand;
    return route;
  }
  route.target = AccessRoute::Target::Module;
  // The name holds views into key; the route takes copies so that it can outlive the key's text.
  route.module = std::string(name->module);
  route.command = std::string(name->command);
  return route;
}

// Classifies the page address, then keeps just the outcome of decide(): the route and its entries
// are dropped.
Status checkAccess(const CommandGrantTable& table, std::string_view key, std::string_view windowLabel,
                   std::string_view webviewLabel, std::string_view pageUrl) {
  TRELLUNE_CHECK(decide(&table, key, windowLabel, webviewLabel, classifyOrigin(pageUrl)));
  return okStatus();
}

Error accessRefused(std::string_view key) {
  return fail("Command " + std::string(key) + " not allowed by ACL", ErrorKind::Refused);
}
std::string moduleNotFoundText(std::string_view module) { return "plugin " + std::string(module) + " not found"; }
std::string commandNotFoundText(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace trellune
