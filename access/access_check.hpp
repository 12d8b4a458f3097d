// The access check: the grant resolved into a table of command keys, the
// classification of the invoking page as local or remote, and the decision
// whether an invocation may reach a command module.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/command_key.hpp"
#include "access/glob.hpp"
#include "access/url.hpp"
#include "access/url_pattern.hpp"
#include "base/result.hpp"
#include "config/access_grant.hpp"
#include "config/permission_catalogue.hpp"

namespace trellune {

// The kind of page that invokes: the shell's own local content, or a remote
// page with its full URL.
class InvocationOrigin {
 public:
  static InvocationOrigin local();
  // Parses `url` once; an unparseable URL is kept as text and matches no
  // remote-origin pattern.
  static InvocationOrigin remote(std::string url);

  bool isLocal() const { return local_; }
  const std::string& url() const { return url_; }
  // The parsed URL of a remote origin; nullptr when local or unparseable.
  const Url* parsedUrl() const { return parsed_ ? &*parsed_ : nullptr; }

 private:
  friend InvocationOrigin classifyOrigin(std::string_view url);
  bool local_ = true;
  std::string url_;
  std::optional<Url> parsed_;
};

// Local when the URL lies on the local asset origin (asset scheme, host
// "localhost") or uses one of the shell's own schemes (the bridge scheme and
// the asset scheme); remote with the URL otherwise, unparseable URLs included.
InvocationOrigin classifyOrigin(std::string_view url);

// A remote-origin pattern: its source text and its compiled form.
class RemoteOriginPattern {
 public:
  static Result<RemoteOriginPattern> compile(std::string_view source);

  const std::string& source() const { return source_; }
  const UrlPattern& pattern() const { return pattern_; }
  bool matches(const InvocationOrigin& origin) const;

 private:
  RemoteOriginPattern(std::string source, UrlPattern pattern)
      : source_(std::move(source)), pattern_(std::move(pattern)) {}

  std::string source_;
  UrlPattern pattern_;
};

// One resolved admission of one command.
struct GrantEntry {
  std::optional<RemoteOriginPattern> remote;  // absent: the entry admits local content
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::uint64_t> scope;  // absent in every entry of this shell

  bool isLocal() const { return !remote.has_value(); }
  // Local matches local; remote matches remote when the pattern matches the URL.
  bool contextMatches(const InvocationOrigin& origin) const;
  // Some web view pattern matches the web view label, or some window pattern
  // the window label.
  bool labelsMatch(std::string_view windowLabel, std::string_view webviewLabel) const;
};

using GrantEntries = std::vector<GrantEntry>;
// The entries that admit one invocation; empty means refused.
using AdmittedEntries = std::vector<const GrantEntry*>;

// The grant resolved into command keys. Immutable once built, so it is
// shared without a lock as long as it is built before the first window.
class CommandGrantTable {
 public:
  using KeyMap = std::map<std::string, GrantEntries, std::less<>>;

  // Expands the grant's permission sets through the catalogue and compiles
  // every entry's globs and remote-origin pattern. An unknown permission or
  // a pattern that does not compile is an error.
  static Result<CommandGrantTable> resolve(const AccessGrant& grant, const PermissionCatalogue& catalogue);

  // The entries that admit `key` (compared byte for byte) for this window,
  // web view and origin; empty when refused.
  AdmittedEntries admit(std::string_view key, std::string_view windowLabel, std::string_view webviewLabel,
                        const InvocationOrigin& origin) const;

  const KeyMap& admitted() const { return admitted_; }
  const KeyMap& denied() const { return denied_; }
  // Whether unprefixed commands from local content are checked too.
  bool checkAppCommands() const { return checkAppCommands_; }

 private:
  KeyMap admitted_;
  KeyMap denied_;
  bool checkAppCommands_ = false;
};

// Where an invocation goes once the check has passed or did not apply.
struct AccessRoute {
  enum class Target {
    Module,      // goes to module `module`, command `command` (may be empty)
    AppCommand,  // an unprefixed key for the application's own handlers
  };
  Target target = Target::Module;
  std::string module;
  std::string command;
  AdmittedEntries entries;  // the admitting entries; empty when the check did not apply
};

// The route, or the refusal: an error of kind Refused whose text is for the
// page.
using AccessDecision = Result<AccessRoute>;

// The dispatch decision up to routing:
// 1. the channel-fetch key is never checked;
// 2. every "plugin:" key is checked, and an unprefixed key is checked when
//    the origin is remote or the table checks application commands;
// 3. a checked key that `admit` refuses is refused (accessRefused(key));
// 4. otherwise a "plugin:" key routes to its module (the text after
//    "plugin:" up to the first "|") and command (after that "|" up to the
//    next "|" or the end; empty without a "|"), and an unprefixed key is an
//    AppCommand. Routing failures are the caller's: moduleNotFoundText and
//    commandNotFoundText give their texts.
// Without a table (`table` null) every checked key is refused.
AccessDecision decide(const CommandGrantTable* table, std::string_view key, std::string_view windowLabel,
                      std::string_view webviewLabel, const InvocationOrigin& origin);

// decide() reduced to what a dispatcher needs before routing: ok when the
// invocation may proceed, else the refusal.
Status checkAccess(const CommandGrantTable& table, std::string_view key, std::string_view windowLabel,
                   std::string_view webviewLabel, std::string_view pageUrl);

// "Command <key> not allowed by ACL", of kind Refused.
Error accessRefused(std::string_view key);
// "plugin <module> not found"
std::string moduleNotFoundText(std::string_view module);
// "Command <name> not found"
std::string commandNotFoundText(std::string_view name);

}  // namespace trellune
