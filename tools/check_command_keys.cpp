// Build-time check: the command keys that the page scripts and the typings
// name are the ones the modules' rows and the permission catalogue name.
//
//   check_command_keys OUTPUT.txt FILE...
//
// Fails (exit 1) when the modules' rows and the catalogue disagree, or when
// a file holds a "plugin:module|command" literal that neither names, and
// says which file, line and key. A literal that ends at "|" (a prefix that a
// script completes at run time) needs only a known module. The shell-version
// placeholder "@@SHELL_VERSION_COMMAND@@" stands for its value, and a key
// followed by " not allowed by ACL" is a quoted refusal, not a command the
// file relies on. On success it writes every known key, one per line, to
// OUTPUT.txt.

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/channel_module.hpp"
#include "bridge/command_manifest.hpp"
#include "config/identifiers.hpp"
#include "config/permission_catalogue.hpp"
#include "modules/core_modules.hpp"
#include "notify/notification_module.hpp"

namespace {

using namespace trellune;

std::string withShellVersion(std::string text) {
  const std::string placeholder = "@@SHELL_VERSION_COMMAND@@";
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at))
    text.replace(at, placeholder.size(), ids::kShellVersionCommand);
  return text;
}

constexpr std::string_view kRefusalTail = " not allowed by ACL";

// The stray keys of one file, as "FILE:LINE: key".
std::vector<std::string> strays(const std::string& path, const std::string& text, const std::set<std::string>& keys,
                                const std::set<std::string>& modules) {
  static const std::regex literal(R"(plugin:([A-Za-z0-9_]+)\|([A-Za-z0-9_]*))");
  std::vector<std::string> out;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = withShellVersion(line);
    for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it) {
      const std::string key = (*it)[0];
      // The refusal text of a name the access check turns away, quoted in
      // documentation, names no command.
      const auto after = static_cast<std::size_t>(it->position() + it->length());
      if (line.compare(after, kRefusalTail.size(), kRefusalTail) == 0) continue;
      const bool known = (*it)[2].length() == 0 ? modules.count((*it)[1]) != 0 : keys.count(key) != 0;
      if (!known) out.push_back(path + ":" + std::to_string(number) + ": " + key);
    }
  }
  return out;
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): an exception stops the build with its message, as it should
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: check_command_keys OUTPUT.txt FILE...\n", stderr);
    return 2;
  }
  std::vector<Module> registered = coreModules();
  registered.push_back(notificationModule());
  registered.push_back(channelModule());
  std::vector<const Module*> modules;
  modules.reserve(registered.size());
  for (const auto& module : registered) modules.push_back(&module);

  if (auto status = checkCommandManifest(modules, moduleCommandTables(), unregisteredCatalogueModules()); !status) {
    std::fprintf(stderr, "command rows: %s\n", status.error().c_str());
    return 1;
  }
  const auto known = knownCommandKeys(modules, moduleCommandTables());
  const std::set<std::string> keys(known.begin(), known.end());
  std::set<std::string> moduleNames;
  for (const auto& key : keys) moduleNames.insert(key.substr(7, key.find('|') - 7));

  std::vector<std::string> found;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "check_command_keys: cannot read %s\n", argv[i]);
      return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    for (auto& stray : strays(argv[i], text.str(), keys, moduleNames)) found.push_back(std::move(stray));
  }
  if (!found.empty()) {
    for (const auto& stray : found)
      std::fprintf(stderr, "%s: no module row or catalogue entry names this command\n", stray.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  for (const auto& key : keys) out << key << '\n';
  return out ? 0 : 2;
}
