#include <gtest/gtest.h>

#include <map>

#include "base/xdg_dirs.hpp"

using namespace trellune;

// The data folder follows the same rule as the AppData base directory, so
// the two always agree (also when HOME is unset and the account's home is used).
TEST(WebDataFolder, FollowsTheXdgRules) {
  struct Row {
    const char* name;
    std::map<std::string, std::string> env;
    std::optional<std::string> expected;
  };
  const std::vector<Row> rows{
      {"XDG_DATA_HOME wins", {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data/fr.trellune.desktop"},
      {"trailing slash", {{"XDG_DATA_HOME", "/x/data/"}}, "/x/data/fr.trellune.desktop"},
      {"default under HOME", {{"HOME", "/home/u"}}, "/home/u/.local/share/fr.trellune.desktop"},
      {"empty XDG_DATA_HOME", {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/fr.trellune.desktop"},
      {"relative XDG_DATA_HOME ignored",
       {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}},
       "/home/u/.local/share/fr.trellune.desktop"},
      {"root as data home", {{"XDG_DATA_HOME", "/"}}, "/fr.trellune.desktop"},
      {"no home at all", {}, std::nullopt},
      {"relative HOME", {{"HOME", "home"}}, std::nullopt},
  };
  for (const auto& row : rows) {
    auto lookup = [&](std::string_view name) -> std::optional<std::string> {
      auto it = row.env.find(std::string(name));
      if (it == row.env.end()) return std::nullopt;
      return it->second;
    };
    PathSources sources{
        .env = lookup,
        .readFile = [](const std::string&) { return std::optional<std::string>(); },
        .accountHome = [] { return std::optional<std::string>(); },
        .executableDir = [] { return std::optional<std::string>(); },
        .currentDir = [] { return std::optional<std::string>(); },
    };
    EXPECT_EQ(webDataFolder("fr.trellune.desktop", sources), row.expected) << row.name;
  }
}
