/*
 * Turns a BaseDirectory and an application identifier into an absolute path, using one table of
 * rules that says where each directory comes from. resolveBaseDirectory picks the rule, asks the
 * matching helper for a base folder, checks that the base is absolute, then joins the identifier
 * and suffix. The helpers reach the system through the functions in PathSources, so a caller can
 * resolve against other sources than the process's own. Nothing is cached here and no folder is
 * created or checked for existence.
 */
#include "base/xdg_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/environment.hpp"

namespace trellune {
namespace {

// Where a base directory comes from.
enum class Source {
  XdgHome,     // an XDG_* variable when absolute, else a folder under home
  UserFolder,  // a user-dirs.dirs entry
  Home,
  Executable,
  Env,  // a variable when absolute, else `fallback` (none when empty)
};

// One row gives base, then identifier if appScoped, then suffix. With home /home/u, XDG_DATA_HOME
// unset and identifier "demo", AppLog becomes /home/u/.local/share/demo/logs.
struct BaseDirRule {
  BaseDirectory dir;
  Source source;
  std::string_view name;      // variable or user-dirs key
  std::string_view fallback;  // home-relative (XdgHome) or absolute (Env)
  bool appScoped;             // joined with the identifier
  std::string_view suffix;    // joined last
};

constexpr std::string_view kCacheHome = "XDG_CACHE_HOME";
constexpr std::string_view kConfigHome = "XDG_CONFIG_HOME";
constexpr std::string_view kDataHome = "XDG_DATA_HOME";

// The size must equal the number of rows: with fewer rows the rest would be zero-filled and match
// the directory whose value is 0. A directory without a row is refused by both
// baseDirectoryFromCode and resolveBaseDirectory.
constexpr std::array<BaseDirRule, 23> kRules{{
    {BaseDirectory::Audio, Source::UserFolder, "MUSIC", "", false, ""},
    {BaseDirectory::Cache, Source::XdgHome, kCacheHome, ".cache", false, ""},
    {BaseDirectory::Config, Source::XdgHome, kConfigHome, ".config", false, ""},
    {BaseDirectory::Data, Source::XdgHome, kDataHome, ".local/share", false, ""},
    {BaseDirectory::LocalData, Source::XdgHome, kDataHome, ".local/share", false, ""},
    {BaseDirectory::Document, Source::UserFolder, "DOCUMENTS", "", false, ""},
    {BaseDirectory::Download, Source::UserFolder, "DOWNLOAD", "", false, ""},
    {BaseDirectory::Picture, Source::UserFolder, "PICTURES", "", false, ""},
    {BaseDirectory::Public, Source::UserFolder, "PUBLICSHARE", "", false, ""},
    {BaseDirectory::Video, Source::UserFolder, "VIDEOS", "", false, ""},
    {BaseDirectory::Resource, Source::Executable, "", "", false, ""},
    {BaseDirectory::Temp, Source::Env, "TMPDIR", "/tmp", false, ""},
    {BaseDirectory::AppConfig, Source::XdgHome, kConfigHome, ".config", true, ""},
    {BaseDirectory::AppData, Source::XdgHome, kDataHome, ".local/share", true, ""},
    {BaseDirectory::AppLocalData, Source::XdgHome, kDataHome, ".local/share", true, ""},
    {BaseDirectory::AppCache, Source::XdgHome, kCacheHome, ".cache", true, ""},
    {BaseDirectory::AppLog, Source::XdgHome, kDataHome, ".local/share", true, "logs"},
    {BaseDirectory::Desktop, Source::UserFolder, "DESKTOP", "", false, ""},
    {BaseDirectory::Executable, Source::XdgHome, "XDG_BIN_HOME", ".local/bin", false, ""},
    {BaseDirectory::Font, Source::XdgHome, kDataHome, ".local/share", false, "fonts"},
    {BaseDirectory::Home, Source::Home, "", "", false, ""},
    {BaseDirectory::Runtime, Source::Env, "XDG_RUNTIME_DIR", "", false, ""},
    {BaseDirectory::Template, Source::UserFolder, "TEMPLATES", "", false, ""},
}};

// Reading stops at 65536 bytes, so an entry beyond that point is not seen.
constexpr std::size_t kMaxUserDirsFile = std::size_t{64} * 1024;

// Missing, empty and relative values all fail here, so a caller may dereference the optional once
// this returns true.
bool isAbsolute(const std::optional<std::string>& path) { return path && !path->empty() && path->front() == '/'; }

// The size test keeps the root: "/home/u//" becomes "/home/u", but "/" stays "/".
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An empty tail leaves the base without a trailing slash, which is what rows with no suffix rely
// on. A base of "/" gets no second slash: "/" and "fonts" give "/fonts".
std::string joined(std::string base, std::string_view tail) {
  if (tail.empty()) return base;
  if (base.empty() || base.back() != '/') base.push_back('/');
  base.append(tail);
  return base;
}

// An empty or relative HOME counts as unset, and the account's home is tried next under the same
// test.
std::optional<std::string> homeDir(const PathSources& sources) {
  auto home = sources.env("HOME");
  if (isAbsolute(home)) return withoutTrailingSlashes(std::move(*home));
  home = sources.accountHome();
  if (isAbsolute(home)) return withoutTrailingSlashes(std::move(*home));
  return std::nullopt;
}

// A variable's value when it is an absolute path; relative values are
// ignored, as the XDG rules require.
std::optional<std::string> absoluteEnv(const PathSources& sources, std::string_view name) {
  auto value = sources.env(name);
  if (isAbsolute(value)) return withoutTrailingSlashes(std::move(*value));
  return std::nullopt;
}

// The fallback is joined to home only; a usable variable is returned as it is, and then no home is
// needed at all.
std::optional<std::string> xdgHome(const PathSources& sources, std::string_view name, std::string_view homeRelative) {
  if (auto value = absoluteEnv(sources, name)) return value;
  auto home = homeDir(sources);
  if (!home) return std::nullopt;
  return joined(std::move(*home), homeRelative);
}

// A missing home is not fatal: the file can still be found through XDG_CONFIG_HOME, and its
// absolute entries still work. The parser gets an empty home then and skips the "$HOME" entries.
std::optional<std::string> userFolder(const PathSources& sources, std::string_view key) {
  auto home = homeDir(sources);
  if (auto config = xdgHome(sources, kConfigHome, ".config")) {
    if (auto text = sources.readFile(joined(std::move(*config), "user-dirs.dirs")))
      if (auto folder = userDirFromText(*text, key, home ? *home : std::string_view{})) return folder;
  }
  // The desktop folder has always had a default; the others do not.
  if (key == "DESKTOP" && home) return joined(std::move(*home), "Desktop");
  return std::nullopt;
}

std::optional<std::string> readSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxUserDirsFile, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the stream's fail state, which is normal here; gcount
  // tells how much was read.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

std::optional<std::string> passwdHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit, hence the 16384 bytes.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an account entry is reported as success with a null result, so both are tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr)
    return std::nullopt;
  // pw_dir points into the local buffer, so it must be copied before returning.
  return std::string(found->pw_dir);
}

std::optional<std::string> readLink(const char* path) {
  std::vector<char> buffer(4096);
  auto length = readlink(path, buffer.data(), buffer.size());
  // readlink adds no terminator and cuts a long target silently. A completely filled buffer may
  // therefore be a cut path and is refused; 4095 bytes is the longest accepted.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::optional<std::string> executableFolder() {
  auto exe = readLink("/proc/self/exe");
  if (!exe) return std::nullopt;
  auto slash = exe->rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  // For a program directly under the root, such as "/app", the text before the slash is empty, so
  // "/" is returned instead.
  return slash == 0 ? std::string("/") : exe->substr(0, slash);
}

std::optional<std::string> workingFolder() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only a too small buffer is worth another try. The size doubles from 4096, and the last
    // attempt is made with 2 MiB.
    if (errno != ERANGE || buffer.size() > (1U << 20)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

}  // namespace

// The comparison is made in 64 bits rather than by casting the code to the enum, so a large code
// cannot be narrowed into a valid directory.
std::optional<BaseDirectory> baseDirectoryFromCode(std::uint64_t code) {
  for (const auto& rule : kRules)
    if (static_cast<std::uint64_t>(rule.dir) == code) return rule.dir;
  return std::nullopt;
}

PathSources PathSources::process() {
  return PathSources{
      .env = processEnv,
      .readFile = readSmallFile,
      .accountHome = passwdHome,
      .executableDir = executableFolder,
      .currentDir = workingFolder,
  };
}

Result<std::string> resolveBaseDirectory(BaseDirectory dir, std::string_view identifier, const PathSources& sources) {
  const BaseDirRule* rule = nullptr;
  for (const auto& candidate : kRules)
    if (candidate.dir == dir) rule = &candidate;
  if (rule == nullptr) return fail(std::string(kUnknownPath));

  std::optional<std::string> base;
  switch (rule->source) {
    case Source::XdgHome:
      base = xdgHome(sources, rule->name, rule->fallback);
      break;
    case Source::UserFolder:
      base = userFolder(sources, rule->name);
      break;
    case Source::Home:
      base = homeDir(sources);
      break;
    case Source::Executable:
      base = sources.executableDir();
      break;
    case Source::Env:
      base = absoluteEnv(sources, rule->name);
      // Temp falls back to /tmp, while Runtime has no fallback and fails below when its variable
      // is unusable.
      if (!base && !rule->fallback.empty()) base = std::string(rule->fallback);
      break;
  }
  // One test covers every source, both a missing base and a relative one.
  if (!isAbsolute(base)) return fail(std::string(kUnknownPath));

  std::string path = std::move(*base);
  if (rule->appScoped) path = joined(std::move(path), identifier);
  return joined(std::move(path), rule->suffix);
}

// Reads lines of the form XDG_MUSIC_DIR="$HOME/Music"; with key "MUSIC" and home "/home/u" that
// gives "/home/u/Music". A line that does not fit is skipped, without affecting an entry already
// found.
std::optional<std::string> userDirFromText(std::string_view text, std::string_view key, std::string_view home) {
  const std::string name = "XDG_" + std::string(key) + "_DIR";
  std::optional<std::string> found;  // a later line overrides an earlier one
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

    auto skipBlanks = [&] {
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    };
    skipBlanks();
    if (!line.starts_with(name)) continue;
    line.remove_prefix(name.size());
    skipBlanks();
    // Requiring "=" straight after the name and blanks keeps a longer name, such as
    // XDG_MUSIC_DIR_OLD, from matching.
    if (!line.starts_with('=')) continue;
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with('"')) continue;
    line.remove_prefix(1);

    std::string value;
    if (line.starts_with("$HOME")) {
      line.remove_prefix(5);
      // "$HOME" must end there: "$HOMEWORK/x" names another variable and is skipped.
      if (!line.starts_with('/') && !line.starts_with('"') && !line.empty()) continue;
      if (home.empty()) continue;
      value = std::string(home);
    } else if (!line.starts_with('/')) {
      continue;  // only "$HOME/..." and absolute paths are allowed
    }
    while (!line.empty() && line.front() != '"') {
      // A backslash is dropped and the next character taken literally, so \" does not end the
      // value. The size test keeps front() valid when the backslash is the last character.
      if (line.front() == '\\' && line.size() > 1) line.remove_prefix(1);
      value.push_back(line.front());
      line.remove_prefix(1);
    }
    found = withoutTrailingSlashes(std::move(value));
  }
  return found;
}

// The same folder as AppData, with the error reduced to an empty optional.
std::optional<std::string> webDataFolder(std::string_view identifier, const PathSources& sources) {
  auto folder = resolveBaseDirectory(BaseDirectory::AppData, identifier, sources);
  if (!folder) return std::nullopt;
  return std::move(folder).value();
}

}  // namespace trellune
