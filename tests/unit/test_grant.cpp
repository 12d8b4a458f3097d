/*
 * Checks the path from the built-in permissions to a yes or no for one command call.
 * CommandGrantTable::resolve combines the grant with the permission catalogue into a table of
 * command keys, and a call is then judged by its key, its window and web view labels and its
 * origin, which classifyOrigin derives from the page's URL. The first tests pin the catalogue, the
 * grant and the resolved table; the later ones ask that table for decisions. They share one table,
 * built on first use, and some compare the addresses of its entries.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "access/access_check.hpp"
#include "config/access_grant.hpp"
#include "config/identifiers.hpp"
#include "config/permission_catalogue.hpp"
#include "config/settings.hpp"
#include "tests/unit/error_kind.hpp"

namespace trellune {
namespace {

const std::string kDomain(ids::kHostingDomain);
const std::string kMain(kMainWindow.label);

// A URL on the hosting domain: prefix + domain + suffix.
std::string at(std::string_view prefix, std::string_view suffix = "/") {
  return std::string(prefix) + kDomain + std::string(suffix);
}

std::string upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char may hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string key(std::string_view module, std::string_view command) {
  // key("window", "inner_size") gives "plugin:window|inner_size". Nothing is checked or escaped,
  // so the tests can also build malformed keys, such as one with a second bar or an empty command.
  return "plugin:" + std::string(module) + "|" + std::string(command);
}

const CommandGrantTable& table() {
  // Resolved once, on the first call, and kept for the whole run, so references and entry
  // addresses taken from it stay valid across calls. A failure throws because gtest's ASSERT
  // macros cannot be used in a function that returns a value.
  static const CommandGrantTable resolved = [] {
    auto t = CommandGrantTable::resolve(builtinAccessGrant(), builtinPermissionCatalogue());
    if (!t) throw std::runtime_error(t.error().c_str());
    return std::move(*t);
  }();
  return resolved;
}

TEST(PermissionCatalogue, EachManifestDefinesItsCommandsAndDefaultSet) {
  struct Row {
    std::string_view manifest;
    // Counts commands, not permissions: each command yields two permissions.
    std::size_t defined;
    std::size_t defaults;
  };
  const Row rows[] = {
      {"core:app", 16, 8},     {"core:event", 4, 4},     {"core:image", 5, 5},  {"core:menu", 22, 22},
      {"core:path", 8, 8},     {"core:resources", 1, 1}, {"core:tray", 12, 12}, {"core:webview", 18, 4},
      {"core:window", 79, 28}, {"notification", 17, 17},
  };
  const auto& catalogue = builtinPermissionCatalogue();
  // The extra one is "core", which has no row because it defines no commands; it is checked after
  // the loop.
  EXPECT_EQ(catalogue.size(), std::size(rows) + 1);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.manifest);
    const auto found = catalogue.find(row.manifest);
    ASSERT_NE(found, catalogue.end());
    const auto& manifest = found->second;
    // For core:app this means 16 commands and 32 permissions.
    EXPECT_EQ(manifest.permissions.size(), 2 * row.defined) << "one allow- and one deny- per defined command";
    ASSERT_EQ(manifest.sets.size(), 1u);
    const auto& defaults = manifest.sets.at("default");
    EXPECT_EQ(defaults.size(), row.defaults);
    for (const auto& member : defaults) EXPECT_TRUE(member.starts_with("allow-")) << member;
    for (const auto& [name, permission] : manifest.permissions) {
      // Has to stop the test on failure: the next line indexes deny[0] whenever allow is empty,
      // and would read past the end if both lists were empty.
      ASSERT_EQ(permission.allow.size() + permission.deny.size(), 1u) << name;
      const auto& command = permission.allow.empty() ? permission.deny[0] : permission.allow[0];
      // Rebuilds the name from the command, so a permission filed under another command's name, or
      // an allow filed as a deny, is caught.
      EXPECT_EQ(name, permission.allow.empty() ? denyPermissionName(command) : allowPermissionName(command));
    }
  }
  // Its default set only names the default sets of other manifests. Notification is not among
  // them, which is why the grant lists "notification:default" beside "core:default".
  const auto& core = catalogue.at("core");
  EXPECT_TRUE(core.permissions.empty());
  const std::vector<std::string> coreDefault = {
      "core:path:default",  "core:event:default",     "core:window:default", "core:webview:default", "core:app:default",
      "core:image:default", "core:resources:default", "core:menu:default",   "core:tray:default",
  };
  // Compares vectors, so the order of the members counts too.
  EXPECT_EQ(core.sets.at("default"), coreDefault);
}

// Only the permission's name is hyphenated. The command stored inside keeps its underscore, as it
// has to equal the command part of a key such as "plugin:window|inner_size".
TEST(PermissionCatalogue, PermissionNamesTurnUnderscoresIntoHyphens) {
  const auto& window = builtinPermissionCatalogue().at("core:window");
  EXPECT_EQ(window.permissions.at("allow-inner-size").allow, std::vector<std::string>{"inner_size"});
  EXPECT_EQ(window.permissions.at("deny-inner-size").deny, std::vector<std::string>{"inner_size"});
  EXPECT_TRUE(window.permissions.at("deny-inner-size").allow.empty());
  EXPECT_TRUE(window.permissions.contains("allow-set-title"));
  const auto& app = builtinPermissionCatalogue().at("core:app");
  EXPECT_TRUE(app.permissions.contains(allowPermissionName(ids::kShellVersionCommand)));
  EXPECT_TRUE(app.permissions.contains(denyPermissionName(ids::kShellVersionCommand)));
}

TEST(AccessGrant, IsTheSingleBuiltInGrant) {
  const auto& grant = builtinAccessGrant();
  EXPECT_EQ(grant.windows, std::vector<std::string_view>{kMainWindow.label});
  // With no web view patterns the window label alone decides, as the row with another web view
  // label in the decision table shows.
  EXPECT_TRUE(grant.webviews.empty());
  EXPECT_TRUE(grant.local);
  EXPECT_EQ(grant.remoteOrigins, std::vector<std::string_view>{ids::kRemoteOriginPattern});
  EXPECT_EQ(grant.permissions, (std::vector<std::string_view>{"core:default", "notification:default"}));
}

TEST(CommandGrantTable, HoldsTwoEntriesForEachOfThe109Keys) {
  const auto& t = table();
  // The sum of the default sets the grant reaches: 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28 = 92 for
  // core, and 17 for notification.
  EXPECT_EQ(t.admitted().size(), 109u);
  EXPECT_TRUE(t.denied().empty());
  EXPECT_FALSE(t.checkAppCommands());

  std::map<std::string, std::size_t> perModule;
  std::set<const UrlPattern*> remotePatterns;
  std::size_t globs = 0;
  for (const auto& [k, entries] : t.admitted()) {
    SCOPED_TRACE(k);
    const auto prefix = kModuleCommandPrefix.size();
    // Cuts the module out of the key: in "plugin:window|title" the prefix is 7 long and the bar is
    // at 13, so 6 characters from position 7 give "window".
    perModule[k.substr(prefix, k.find('|') - prefix)]++;
    // The order is fixed: the entry for local content first, the one for the remote origin second.
    // The test that compares entry addresses relies on it.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].isLocal());
    ASSERT_FALSE(entries[1].isLocal());
    EXPECT_EQ(entries[1].remote->source(), ids::kRemoteOriginPattern);
    // Collects addresses, not texts. All the patterns have the same source, so only distinct
    // objects can bring this set to 109.
    remotePatterns.insert(&entries[1].remote->pattern());
    for (const auto& entry : entries) {
      ASSERT_EQ(entry.windows.size(), 1u);
      EXPECT_EQ(entry.windows[0].source(), kMain);
      EXPECT_TRUE(entry.webviews.empty());
      EXPECT_FALSE(entry.scope.has_value());
      globs += entry.windows.size() + entry.webviews.size();
    }
  }
  // 109 keys with 2 entries each, and one window glob per entry.
  EXPECT_EQ(globs, 218u);
  EXPECT_EQ(remotePatterns.size(), 109u) << "one compiled remote-origin pattern per entry";
  const std::map<std::string, std::size_t> expected = {
      {"app", 8},       {"event", 4}, {"image", 5},   {"menu", 22},   {"path", 8},
      {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}, {"notification", 17},
  };
  EXPECT_EQ(perModule, expected);
  EXPECT_TRUE(t.admitted().contains(key("app", ids::kShellVersionCommand)));
}

// The first three grants fail on a name: an unknown permission in a known manifest, an unknown
// manifest, and a set named without its manifest. The rest covers patterns that do not compile and
// the effect of a deny.
TEST(CommandGrantTable, ResolutionRefusesUnknownPermissionsAndBadPatterns) {
  const auto& catalogue = builtinPermissionCatalogue();
  AccessGrant grant = builtinAccessGrant();
  grant.permissions = {"core:window:allow-fly"};
  EXPECT_FALSE(CommandGrantTable::resolve(grant, catalogue).ok());
  grant.permissions = {"nowhere:default"};
  EXPECT_FALSE(CommandGrantTable::resolve(grant, catalogue).ok());
  grant.permissions = {"default"};
  EXPECT_FALSE(CommandGrantTable::resolve(grant, catalogue).ok());

  // A pattern's own error comes through the layers with its kind, under the
  // grant's prefix.
  const auto refusedPattern = [&](const char* what) {
    // Resolves whatever grant holds at the moment of the call, as the lambda captures it by
    // reference. A failed ASSERT in here leaves only the lambda, not the test.
    const auto table = CommandGrantTable::resolve(grant, catalogue);
    ASSERT_FALSE(table.ok()) << what;
    EXPECT_EQ(table.errorKind(), ErrorKind::Parse) << what << ": " << table.error();
    EXPECT_TRUE(table.error().startsWith("access grant: ")) << table.error();
  };
  // Starting again from the built-in grant removes the fault of the step before; otherwise the
  // unknown permission name would still be there and could be what fails.
  grant = builtinAccessGrant();
  grant.remoteOrigins = {"https://(.*).example"};
  refusedPattern("a pattern that does not compile");
  grant = builtinAccessGrant();
  grant.windows = {"main["};
  refusedPattern("a glob that does not compile");

  // A single deny permission fills the denied map, and a denied key is
  // refused although also admitted.
  grant = builtinAccessGrant();
  // The deny is added to the default set, which already admits inner_size, so the key stands in
  // both maps.
  grant.permissions = {"core:default", "core:window:deny-inner-size"};
  const auto withDeny = CommandGrantTable::resolve(grant, catalogue);
  ASSERT_TRUE(withDeny.ok()) << withDeny.error();
  EXPECT_EQ(withDeny->denied().size(), 1u);
  // admit returns the entries that match, and an empty result means refusal. The title command is
  // still admitted, so the deny reaches only its own key.
  EXPECT_TRUE(withDeny->admit(key("window", "inner_size"), kMain, kMain, InvocationOrigin::local()).empty());
  EXPECT_FALSE(withDeny->admit(key("window", "title"), kMain, kMain, InvocationOrigin::local()).empty());
}

struct OriginCase {
  const char* name;
  std::string url;
  bool local;
};

// The scheme alone makes an origin local: the asset scheme on another host still counts, while
// plain http on localhost does not. Text that cannot be parsed, "null" and the empty string all
// fall on the remote side, the one that has to match a pattern.
TEST(ClassifyOrigin, OwnSchemesAreLocalAndEverythingElseRemote) {
  const std::string asset(ids::kAssetScheme);
  const std::string ipc(ids::kIpcScheme);
  const OriginCase cases[] = {
      {"local asset origin", asset + "://localhost/robots.txt", true},
      {"local asset origin without path", asset + "://localhost", true},
      {"asset scheme on another host", asset + "://other/", true},
      {"bridge scheme", ipc + "://localhost/", true},
      {"hosted application", std::string(ids::kHostedUrl), false},
      {"plain http localhost", "http://localhost/", false},
      {"unparseable", "not a url", false},
      {"opaque origin", "null", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto origin = classifyOrigin(c.url);
    EXPECT_EQ(origin.isLocal(), c.local);
    if (!c.local) {
      // A remote origin keeps the text it was given unchanged, even when that is empty or not a
      // URL.
      EXPECT_EQ(origin.url(), c.url);
    }
  }
}

// A decision as one line, so a table can state the whole outcome.
std::string render(const AccessDecision& d) {
  // The two prefixes keep a refusal apart from any other error, so a row that expects "denied: "
  // does not pass when the decision failed for a different reason.
  if (!d)
    return (d.errorKind() == ErrorKind::Refused ? "denied: " : "failed: ") + std::string(std::string_view(d.error()));
  switch (d->target) {
    case AccessRoute::Target::Module:
      return "module " + d->module + " command " + d->command;
    case AccessRoute::Target::AppCommand:
      return "app command";
  }
  return "?";
}

struct DecisionCase {
  const char* name;
  std::string key;
  std::string url;  // classified with classifyOrigin
  std::string expected;
  // Both labels default to the main window's, so only rows about labels spell them out, the window
  // first.
  std::string window = kMain;
  std::string webview = kMain;
};

std::string denied(std::string_view k) {
  // Takes the wording from accessRefused, so the rows check which key is refused; the literal
  // sentence is pinned in the last test.
  return "denied: " + std::string(std::string_view(accessRefused(k).describe()));
}

// Each row is one call, and its whole outcome is compared as the line render makes of it. Most
// rows change one thing about an admitted call, inner_size from the hosted page in the main
// window, so a failing row points at the rule that broke.
TEST(AccessDecision, FollowsTheGrantForEveryOriginWindowAndKey) {
  const std::string hosted(ids::kHostedUrl);
  const std::string local = std::string(ids::kAssetScheme) + "://localhost/index.html";
  const std::string innerSize = key("window", "inner_size");
  const std::string admitted = "module window command inner_size";
  // Host rows turn on how a URL is parsed. Port 443 is the default for https, so writing it
  // changes nothing, while 8443 makes another origin. In an https URL a backslash ends the host as
  // a slash does: in "x.", domain, "\@evil.com" the host is still under the domain, and with the
  // two sides swapped it is evil.com. Text before a plain @ is user information, so there the host
  // is what follows it.
  const DecisionCase cases[] = {
      // Origins.
      {"hosted page admitted", innerSize, hosted, admitted},
      {"command outside the default set", key("window", "set_title"), hosted, denied(key("window", "set_title"))},
      {"nested subdomain", innerSize, at("https://a.b.c."), admitted},
      {"bare domain", innerSize, at("https://"), denied(innerSize)},
      {"plain http", innerSize, at("http://trellune."), denied(innerSize)},
      {"explicit default port", innerSize, at("https://trellune.", ":443/"), admitted},
      {"non-default port", innerSize, at("https://trellune.", ":8443/"), denied(innerSize)},
      {"domain text without a dot before it", innerSize, at("https://evil"), denied(innerSize)},
      {"domain followed by more labels", innerSize, at("https://", ".evil.com/"), denied(innerSize)},
      {"subdomain followed by more labels", innerSize, at("https://trellune.", ".evil/"), denied(innerSize)},
      {"uppercase host as a browser normalises it", innerSize, upper(hosted), admitted},
      {"backslash ends the host before @", innerSize, at("https://x.", "\\@evil.com"), admitted},
      {"backslash does not hide the real host", innerSize, at("https://evil.com\\@trellune."), denied(innerSize)},
      {"userinfo is not the host", innerSize, at("https://trellune.", "@evil.example/"), denied(innerSize)},
      {"path, query and fragment ignored", innerSize, at("https://trellune.", "/a/b?c=d#e"), admitted},
      {"unparseable page address", innerSize, "not a url", denied(innerSize)},
      {"opaque origin", innerSize, "null", denied(innerSize)},
      {"local content admitted", innerSize, local, admitted},
      {"local content outside the default set", key("window", "set_title"), local, denied(key("window", "set_title"))},
      {"bridge scheme is local", innerSize, std::string(ids::kIpcScheme) + "://localhost/", admitted},
      // Keys are compared byte for byte.
      {"letter case", key("Window", "inner_size"), hosted, denied(key("Window", "inner_size"))},
      {"leading blank", " " + innerSize, hosted, denied(" " + innerSize)},
      {"trailing blank", innerSize + " ", hosted, denied(innerSize + " ")},
      {"no bar", "plugin:app", hosted, denied("plugin:app")},
      {"second bar", key("app", "version|extra"), hosted, denied(key("app", "version|extra"))},
      {"empty command", key("window", ""), hosted, denied(key("window", ""))},
      {"listener fallback name", key("notification", "registerListener"), hosted,
       denied(key("notification", "registerListener"))},
      {"plural permissions request", key("notification", "request_permissions"), hosted,
       denied(key("notification", "request_permissions"))},
      // Routing of admitted keys.
      {"tray passes the check", key("tray", "new"), hosted, "module tray command new"},
      {"notification notify", key("notification", "notify"), hosted, "module notification command notify"},
      {"framework version", key("app", ids::kShellVersionCommand), local,
       "module app command " + std::string(ids::kShellVersionCommand)},
      // Window and web view labels.
      {"other window", innerSize, hosted, denied(innerSize), "settings"},
      {"window label case", innerSize, hosted, denied(innerSize), "Main"},
      {"other window, local", innerSize, local, denied(innerSize), "settings"},
      {"web view label plays no part", innerSize, hosted, admitted, kMain, "other"},
      // Commands without the module prefix.
      {"unprefixed from the hosted page", "greet", hosted, denied("greet")},
      {"unprefixed from local content", "greet", local, "app command"},
      // The bridge's own commands are never checked.
      {"channel fetch from the hosted page", std::string(ids::kChannelFetchCommand), hosted,
       "module " + std::string(ids::kChannelModule) + " command fetch"},
      {"channel fetch from another window", std::string(ids::kChannelFetchCommand), at("https://evil"),
       "module " + std::string(ids::kChannelModule) + " command fetch", "settings"},
      {"document resume from the hosted page", std::string(ids::kDocumentResumeCommand), hosted,
       "module " + std::string(ids::kChannelModule) + " command resume"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.key + " from " + c.url);
    // The URL is classified first, so decide sees an origin and not the text of the address.
    EXPECT_EQ(render(decide(&table(), c.key, c.window, c.webview, classifyOrigin(c.url))), c.expected);
  }
}

TEST(AccessDecision, LocalAndHostedPagesAreAdmittedForTheSame109Keys) {
  const auto local = classifyOrigin(std::string(ids::kAssetScheme) + "://localhost/");
  const auto hosted = classifyOrigin(ids::kHostedUrl);
  // Walks every admitted key, so a key that only one of the two kinds of page could use would be
  // found.
  for (const auto& [k, entries] : table().admitted()) {
    SCOPED_TRACE(k);
    const auto fromLocal = table().admit(k, kMain, kMain, local);
    const auto fromHosted = table().admit(k, kMain, kMain, hosted);
    // Exactly one entry may match; two would mean that the local and remote entries overlap for
    // the same page.
    ASSERT_EQ(fromLocal.size(), 1u);
    ASSERT_EQ(fromHosted.size(), 1u);
    // Compares pointers: admit must hand out the table's own entries, not copies, and table() must
    // return the same object on each call.
    EXPECT_EQ(fromLocal[0], &entries[0]) << "local content is admitted by the local entry";
    EXPECT_EQ(fromHosted[0], &entries[1]) << "the hosted page is admitted by the remote entry";
  }
}

TEST(AccessDecision, RefusalHelperAndNotFoundTexts) {
  // checkAccess takes the page's URL itself, unlike admit and decide, which are given a classified
  // origin.
  const auto refused = checkAccess(table(), key("window", "set_title"), kMain, kMain, ids::kHostedUrl);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(refused.errorKind(), ErrorKind::Refused);
  EXPECT_TRUE(checkAccess(table(), key("window", "inner_size"), kMain, kMain, ids::kHostedUrl).ok());
  EXPECT_EQ(moduleNotFoundText("tray"), "plugin tray not found");
  EXPECT_EQ(commandNotFoundText("register_listener"), "Command register_listener not found");
}

}  // namespace
}  // namespace trellune
