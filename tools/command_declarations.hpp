// The command declarations of config/commands/: one file per module of the
// permission catalogue, read by the build-time tools that generate the
// catalogue's tables (gen_command_tables) and check the page scripts and
// typings against them (check_command_keys).
//
// A file, in the order of its name, holds comment lines ("# ..."), blank
// lines, one module line and one line per command:
//
//   module core:app            (the manifest key; "module core:tray absent"
//                               when the shell registers no module for it)
//   admit  name  getName       (admitted by the module's default set, in
//                               the order of that set)
//   refuse exit  exit          (defined, left out of the default set)
//
// The third word is the typed page member that sends the command, or "-"
// when no member of the page API does.
#pragma once

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace trellune::declarations {

struct Command {
  std::string name;
  bool admitted = false;
  std::string member;  // empty: no page member sends it
  int line = 0;
};

struct ModuleDeclaration {
  std::string file;         // as given on the command line
  std::string manifestKey;  // "core:app", "notification"
  std::string name;         // "app"
  bool absent = false;      // no module registered for it
  int line = 0;             // of the module line
  std::vector<Command> commands;

  std::string key(const std::string& command) const { return "plugin:" + name + "|" + command; }
  std::string where(int at) const { return file + ":" + std::to_string(at) + ": "; }
};

inline bool isWord(const std::string& word) {
  if (word.empty()) return false;
  for (const char c : word)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

inline bool isMember(const std::string& word) {
  if (word.empty() || (word[0] >= '0' && word[0] <= '9')) return false;
  for (const char c : word)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Reads one file; "" on success, else "FILE:LINE: what".
inline std::string read(const std::string& path, ModuleDeclaration& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": cannot be read";
  out = {};
  out.file = path;
  std::set<std::string> seen;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    std::istringstream words(text);
    std::vector<std::string> parts;
    for (std::string word; words >> word;) parts.push_back(word);
    if (parts.empty() || parts[0][0] == '#') continue;
    const std::string where = out.where(number);
    if (parts[0] == "module") {
      if (out.line != 0) return where + "a second module line";
      const bool absent = parts.size() == 3 && parts[2] == "absent";
      if (parts.size() != 2 && !absent) return where + "expected `module MANIFEST` or `module MANIFEST absent`";
      out.manifestKey = parts[1];
      out.name = out.manifestKey.starts_with("core:") ? out.manifestKey.substr(5) : out.manifestKey;
      if (!isWord(out.name)) return where + "bad module name `" + out.name + "`";
      out.absent = absent;
      out.line = number;
      continue;
    }
    if (parts[0] != "admit" && parts[0] != "refuse")
      return where + "expected `module`, `admit` or `refuse`, found `" + parts[0] + "`";
    if (out.line == 0) return where + "a command before the module line";
    if (parts.size() != 3) return where + "expected `" + parts[0] + " COMMAND MEMBER` (MEMBER `-` for none)";
    if (!isWord(parts[1])) return where + "bad command name `" + parts[1] + "`";
    if (parts[2] != "-" && !isMember(parts[2])) return where + "bad page member `" + parts[2] + "`";
    if (!seen.insert(parts[1]).second) return where + "command `" + parts[1] + "` declared twice";
    out.commands.push_back({parts[1], parts[0] == "admit", parts[2] == "-" ? "" : parts[2], number});
  }
  if (out.line == 0) return path + ":1: no module line";
  return "";
}

// Reads every file, in the order given; "" on success.
inline std::string readAll(const std::vector<std::string>& paths, std::vector<ModuleDeclaration>& out) {
  std::set<std::string> names;
  for (const auto& path : paths) {
    ModuleDeclaration module;
    if (auto failure = read(path, module); !failure.empty()) return failure;
    if (!names.insert(module.name).second)
      return module.where(module.line) + "module `" + module.name + "` is declared in another file too";
    out.push_back(std::move(module));
  }
  return "";
}

}  // namespace trellune::declarations
