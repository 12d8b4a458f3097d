// The per-user base directories (home, XDG data/config/cache homes, the user
// folders of user-dirs.dirs, ...) resolved by the XDG Base Directory rules.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace trellune {

// The codes the page-side script sends for each base directory.
enum class BaseDirectory : std::uint8_t {
  Audio = 1,
  Cache = 2,
  Config = 3,
  Data = 4,
  LocalData = 5,
  Document = 6,
  Download = 7,
  Picture = 8,
  Public = 9,
  Video = 10,
  Resource = 11,
  Temp = 12,
  AppConfig = 13,
  AppData = 14,
  AppLocalData = 15,
  AppCache = 16,
  AppLog = 17,
  Desktop = 18,
  Executable = 19,
  Font = 20,
  Home = 21,
  Runtime = 22,
  Template = 23,
};

std::optional<BaseDirectory> baseDirectoryFromCode(std::uint64_t code);

// What the path rules read from the process. `process()` reads the real
// environment, the user-dirs file, the account database, /proc/self/exe and
// the working directory; tests substitute their own.
struct PathSources {
  std::function<std::optional<std::string>(std::string_view name)> env;         // unset gives nullopt
  std::function<std::optional<std::string>(const std::string& path)> readFile;  // the user-dirs file only
  std::function<std::optional<std::string>()> accountHome;  // home directory of the account database
  std::function<std::optional<std::string>()> executableDir;
  std::function<std::optional<std::string>()> currentDir;

  static PathSources process();
};

// What is answered for a directory the shell cannot name.
inline constexpr std::string_view kUnknownPath = "unknown path";

// The absolute path of `dir` for the current user, or kUnknownPath when it
// cannot be determined. The App* directories are the respective base joined
// with `identifier`; AppLog is LocalData/<identifier>/logs; Resource is the
// folder that holds the executable (where its resources are installed).
Result<std::string> resolveBaseDirectory(BaseDirectory dir, std::string_view identifier, const PathSources& sources);

// The folder that a user-dirs.dirs text names for `key` (the part between
// "XDG_" and "_DIR", e.g. "MUSIC"), with "$HOME" expanded; nullopt when the
// text does not name it or names it in a form the format does not allow.
std::optional<std::string> userDirFromText(std::string_view text, std::string_view key, std::string_view home);

// Where the web view keeps its persistent data: the application's data
// directory (AppData above), or nothing when it cannot be determined.
std::optional<std::string> webDataFolder(std::string_view identifier,
                                         const PathSources& sources = PathSources::process());

}  // namespace trellune
