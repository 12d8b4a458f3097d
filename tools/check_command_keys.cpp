// Build-time check: the command declarations of config/commands/ agree with
// the shell's modules, and the page scripts, the typings and the usage file
// agree with the declarations.
//
//   check_command_keys OUTPUT.txt --commands DECLARATION... --usage USAGE.ts --typings FILE.d.ts...
//                      --files FILE...
//
// Fails (exit 1), naming file, line and key, when
// - a declared module is not in the shell's module list
//   (src/shell_modules.cpp), or one declared absent is;
// - an admitted command has no module row, or a row is declared nowhere;
// - a declared page member has no typing whose doc comment names its key
//   (the member declared right below the comment), or the usage file never
//   touches that member;
// - a typing or another file holds a "plugin:module|command" literal that
//   no declaration or row names. A literal that ends at "|" (a prefix that a
//   script completes at run time) needs only a known module. The
//   shell-version placeholder "@@SHELL_VERSION_COMMAND@@" stands for its
//   value, and a key followed by " not allowed by ACL" is a quoted refusal,
//   not a command the file relies on.
// On success it writes every known key, one per line, to OUTPUT.txt.

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/identifiers.hpp"
#include "modules/core_modules.hpp"
#include "src/shell_modules.hpp"
#include "tools/codegen.hpp"
#include "tools/command_declarations.hpp"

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

using declarations::ModuleDeclaration;

const Module* moduleNamed(const std::vector<const Module*>& modules, const std::string& name) {
  for (const Module* module : modules)
    if (module->name == name) return module;
  return nullptr;
}

// The declarations against the registered modules.
void checkRows(const std::vector<ModuleDeclaration>& declared, const std::vector<const Module*>& modules,
               std::vector<std::string>& faults) {
  for (const auto& module : declared) {
    const Module* registered = moduleNamed(modules, module.name);
    const std::string at = module.where(module.line);
    if (module.absent) {
      if (registered != nullptr)
        faults.push_back(at + "module `" + module.name + "` is declared absent but registered");
      continue;
    }
    if (registered == nullptr) {
      faults.push_back(at + "module `" + module.name +
                       "` is in no module list: shellModules (src/shell_modules.cpp) registers none of that name");
      continue;
    }
    std::set<std::string> names;
    for (const auto& command : module.commands) {
      names.insert(command.name);
      if (command.admitted && !registered->names(command.name))
        faults.push_back(module.where(command.line) + module.key(command.name) + ": admitted, but has no module row");
    }
    std::vector<std::string> rows(registered->notImplementedHere);
    for (const auto& entry : registered->commands) rows.push_back(entry.name);
    for (const auto& row : rows)
      if (names.count(row) == 0)
        faults.push_back(at + module.key(row) + ": a module row that this file does not declare");
  }
}

// The names declared right below the doc comments that name each key, and
// the line of the first such comment: key -> (line, members).
struct Typed {
  std::string file;
  int line = 0;
  std::set<std::string> members;
};

void readTypings(const std::string& path, const std::string& text, std::map<std::string, Typed>& out) {
  static const std::regex key(R"(plugin:[A-Za-z0-9_]+\|[A-Za-z0-9_]+)");
  static const std::regex declared(
      R"(^\s*(?:(?:export|declare|readonly|static|function|const|let|get|set|async|class|interface)\s+)*([A-Za-z_$][\w$]*))");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(withShellVersion(line));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("/**") == std::string::npos) continue;
    std::string comment;
    std::size_t end = i;
    for (; end < lines.size(); ++end) {
      comment += lines[end] + "\n";
      if (lines[end].find("*/") != std::string::npos) break;
    }
    std::smatch name;
    const std::string next = end + 1 < lines.size() ? lines[end + 1] : "";
    const std::string member = std::regex_search(next, name, declared) ? name[1].str() : "";
    for (std::sregex_iterator it(comment.begin(), comment.end(), key), stop; it != stop; ++it) {
      auto& typed = out[(*it)[0]];
      if (typed.line == 0) {
        typed.file = path;
        typed.line = static_cast<int>(i) + 1;
      }
      if (!member.empty()) typed.members.insert(member);
    }
    i = end;
  }
}

// Each declared member: typed under a doc comment naming its key, touched
// by the usage file.
void checkMembers(const std::vector<ModuleDeclaration>& declared, const std::map<std::string, Typed>& typed,
                  const std::string& usagePath, const std::string& usage, std::vector<std::string>& faults) {
  for (const auto& module : declared) {
    for (const auto& command : module.commands) {
      if (command.member.empty()) continue;
      const std::string key = module.key(command.name);
      const std::string at = module.where(command.line) + key + ": ";
      const auto found = typed.find(key);
      if (found == typed.end() || found->second.members.count(command.member) == 0)
        faults.push_back(at + "no typing of `" + command.member + "` names this key in its doc comment (types/*.d.ts)");
      const std::regex touched("\\." + command.member + "\\b");
      if (!std::regex_search(usage, touched))
        faults.push_back(at + usagePath + " touches no member `" + command.member + "`");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::vector<std::string>> groups;
  std::vector<std::string>* group = nullptr;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--")) {
      group = &groups[arg];
    } else if (group != nullptr) {
      group->push_back(arg);
    }
  }
  if (argc < 2 || group == nullptr || groups["--usage"].size() != 1) {
    std::fputs(
        "usage: check_command_keys OUTPUT.txt --commands DECLARATION... --usage USAGE.ts --typings FILE.d.ts... "
        "--files FILE...\n",
        stderr);
    return 2;
  }
  std::vector<ModuleDeclaration> declared;
  if (auto failure = declarations::readAll(groups["--commands"], declared); !failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  const ShellModules registered = shellModules(coreModules());
  const auto modules = registered.all();

  std::vector<std::string> faults;
  checkRows(declared, modules, faults);

  std::set<std::string> keys;
  for (const auto& module : declared)
    for (const auto& command : module.commands) keys.insert(module.key(command.name));
  for (const Module* module : modules) {
    for (const auto& entry : module->commands) keys.insert("plugin:" + module->name + "|" + entry.name);
    for (const auto& command : module->notImplementedHere) keys.insert("plugin:" + module->name + "|" + command);
  }
  std::set<std::string> moduleNames;
  for (const auto& key : keys) moduleNames.insert(key.substr(7, key.find('|') - 7));

  std::map<std::string, Typed> typed;
  std::string usage;
  const std::string usagePath = groups["--usage"][0];
  if (!codegen::readFile(usagePath, usage)) {
    std::fprintf(stderr, "check_command_keys: cannot read %s\n", usagePath.c_str());
    return 2;
  }
  for (const auto& option : {"--typings", "--files"}) {
    for (const auto& path : groups[option]) {
      std::string text;
      if (!codegen::readFile(path, text)) {
        std::fprintf(stderr, "check_command_keys: cannot read %s\n", path.c_str());
        return 2;
      }
      if (std::string_view(option) == "--typings") readTypings(path, text, typed);
      for (auto& stray : strays(path, text, keys, moduleNames))
        faults.push_back(stray + ": no declaration or module row names this command");
    }
  }
  checkMembers(declared, typed, usagePath, usage, faults);

  if (!faults.empty()) {
    for (const auto& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  for (const auto& key : keys) out << key << '\n';
  return out ? 0 : 2;
}
