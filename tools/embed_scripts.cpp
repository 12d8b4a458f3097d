// Build-time tool: reads the page scripts, writes the bridge identifiers into
// them and emits a C++ header and source that embed the finished texts.
//
//   embed_scripts OUTPUT.hpp OUTPUT.cpp CHECK_DIR [--commands KEYS.txt] [--js OUTPUT.js]
//                 [--bundle NAME.js COUNT PART.js...]... SCRIPT.js...
//
// A command key is written as the placeholder '@@module|command@@', which
// becomes "plugin:module|command" when KEYS.txt (the keys declared in
// config/commands/, one per line) holds that key; any other stops the build
// as an unknown command, naming file and line.
//
// A placeholder is "@@NAME@@" inside a string literal. A build-time name
// (the values of config/identifiers.hpp) is written in as text. A run-time
// name (kSlots) must be a whole string literal, '@@INVOKE_KEY@@': the text is
// cut there, and the shell writes the value as a JSON string literal between
// the pieces, so a value can never be taken for a placeholder. An unknown
// name, a "@@" that starts no placeholder, a run-time name without the same
// quote just before and after it, and one left in a finished text stop the
// build, naming file and line. The build runs tools/check_scripts.js on the
// same files besides: it parses them and checks that each placeholder stands
// inside a literal and that every name a script uses is declared, imported
// or a page global.
//
// A bundle is one script made of several parts (the page API, one file per
// module), joined in the given order inside one function, each part in a
// block of its own. A part takes what it uses from the parts before it in
// import lines (`const { invoke } = parts.core;`) and gives what the parts
// after it may take in one export line (`parts.image = { Image };`); the
// function declares `parts`. The build prints each bundle's size.
//
// Scripts whose file name ends in "_module.js" are module scripts, which the
// shell wraps in a function; the copies written to CHECK_DIR are wrapped the
// same way, with sample run-time values, ready for a syntax check.
//
// With --js, the same finished texts (pieces and slots, as the header holds
// them) and the identifiers are also written as a CommonJS module, from
// which the page API's testing module (types/testing.js) installs the page
// API outside the shell.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/identifiers.hpp"
#include "tools/codegen.hpp"

namespace {

namespace ids = trellune::ids;

struct Identifier {
  std::string_view placeholder;
  std::string_view value;
};

constexpr Identifier kIdentifiers[] = {
    {"INTERNALS", ids::kInternals},
    {"GLOBAL", ids::kGlobal},
    {"PRESENCE_FLAG", ids::kPresenceFlag},
    {"PRESENCE_TEST", ids::kPresenceTest},
    {"PATTERN_PROPERTY", ids::kPatternProperty},
    {"INVOKE_KEY_FIELD", ids::kInvokeKeyField},
    {"TO_IPC_KEY", ids::kToIpcKey},
    {"INVOKE_KEY_HEADER", ids::kInvokeKeyHeader},
    {"CALLBACK_HEADER", ids::kCallbackHeader},
    {"ERROR_HEADER", ids::kErrorHeader},
    {"RESPONSE_HEADER", ids::kResponseHeader},
    {"CHANNEL_ID_HEADER", ids::kChannelIdHeader},
    {"DOCUMENT_TOKEN_HEADER", ids::kDocumentTokenHeader},
    {"DELIVERY_ENTRY", ids::kDeliveryEntry},
    {"CHANNEL_FETCH_COMMAND", ids::kChannelFetchCommand},
    {"DOCUMENT_RESUME_COMMAND", ids::kDocumentResumeCommand},
    {"EVENT_INTERNALS", ids::kEventInternals},
    {"EVENT_REGISTRY", ids::kEventRegistry},
    {"EVENT_DISPATCH", ids::kEventDispatch},
    {"CHANNEL_ARG_PREFIX", ids::kChannelArgPrefix},
    {"PATTERN_VALUE", ids::kPatternValue},
    {"EVENT_PREFIX", ids::kEventPrefix},
    {"DRAG_REGION_ATTRIBUTE", ids::kDragRegionAttribute},
    {"ASSET_SCHEME", ids::kAssetScheme},
    {"EVENT_ENUM", ids::kEventEnum},
    {"IPC_SCHEME", ids::kIpcScheme},
    {"IPC_HANDLER", ids::kIpcHandler},
    {"SHELL_VERSION_COMMAND", ids::kShellVersionCommand},
};

// The run-time values the shell knows how to fill in.
constexpr std::string_view kSlots[] = {"INVOKE_KEY", "WINDOW_LABEL", "WEBVIEW_LABEL"};

// The declared command keys ("plugin:app|name"), read from --commands.
std::set<std::string> commandKeys;

// "app|name": a command placeholder's name.
bool isCommandName(std::string_view name) {
  const auto bar = name.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i != bar && !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// The name through which the parts of a bundle share what they export.
constexpr std::string_view kParts = "parts";

constexpr std::string_view kRawDelimiter = "trellune_js";

struct Script {
  std::string file;     // file name, e.g. "transport.js"
  std::string symbol;   // C++ name, e.g. "kTransport"
  bool module = false;  // wrapped in a function by the shell
  std::vector<std::string> pieces;
  std::vector<std::string> slots;
};

int failWith(const std::string& message) { return trellune::codegen::failWith("embed_scripts", message); }

template <typename List>
bool contains(const List& list, std::string_view value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "transport_shim.js" -> "kTransportShim".
std::string symbolFor(const std::string& file) {
  std::string symbol = "k";
  bool upper = true;
  for (const char c : file.substr(0, file.size() - 3)) {
    if (c == '_' || c == '-') {
      upper = true;
    } else {
      symbol += upper ? static_cast<char>(c - ('a' <= c && c <= 'z' ? 'a' - 'A' : 0)) : c;
      upper = false;
    }
  }
  return symbol;
}

// Identifier values go inside string literals of the scripts: they must need
// no escaping there.
bool isPlainText(std::string_view value) {
  for (const char c : value)
    if (c < 0x20 || c > 0x7e || c == '\'' || c == '"' || c == '\\' || c == '`' || c == '@') return false;
  return true;
}

int lineOf(std::string_view text, std::size_t offset) {
  int line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n' ? 1 : 0;
  return line;
}

const Identifier* identifierNamed(std::string_view name) {
  for (const auto& identifier : kIdentifiers)
    if (identifier.placeholder == name) return &identifier;
  return nullptr;
}

bool isPlaceholderName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// The text with the identifiers written in; run-time placeholders stay for
// `cut`. "" and `failure` (naming file and line) on a "@@" that starts no
// placeholder, an unknown name, or a run-time one that is no whole string
// literal or stands in a bundle part.
std::string substitute(const std::string& file, const std::string& text, bool slotsAllowed, std::string& failure) {
  std::string out;
  std::size_t at = 0;
  for (auto mark = text.find("@@"); mark != std::string::npos; mark = text.find("@@", at)) {
    const auto end = text.find("@@", mark + 2);
    const std::string name = end == std::string::npos ? "" : text.substr(mark + 2, end - mark - 2);
    const std::string where = file + ":" + std::to_string(lineOf(text, mark)) + ": ";
    if (isCommandName(name)) {
      const std::string key = "plugin:" + name;
      if (commandKeys.count(key) == 0) {
        failure = where + "unknown command @@" + name + "@@ (config/commands/ declares no " + key + ")";
        return "";
      }
      out += text.substr(at, mark - at) + key;
      at = end + 2;
      continue;
    }
    if (!isPlaceholderName(name)) {
      failure = where + "\"@@\" that starts no placeholder @@NAME@@";
      return "";
    }
    out += text.substr(at, mark - at);
    at = end + 2;
    if (const Identifier* identifier = identifierNamed(name)) {
      out += identifier->value;
      continue;
    }
    if (!contains(kSlots, name)) {
      failure = where + "unknown placeholder @@" + name + "@@";
      return "";
    }
    if (!slotsAllowed) {
      failure = where + "the run-time value @@" + name + "@@ cannot be used in a bundle part";
      return "";
    }
    const char quote = mark > 0 ? text[mark - 1] : '\0';
    if ((quote != '\'' && quote != '"') || at >= text.size() || text[at] != quote) {
      failure = where + "the run-time value @@" + name + "@@ must be a whole string literal";
      return "";
    }
    out += text.substr(mark, at - mark);
  }
  out += text.substr(at);
  return out;
}

// Cuts the finished text at its run-time placeholders, each a whole string
// literal; any other "@@" left is an error naming the line.
std::string cut(const std::string& text, const std::string& file, Script& script) {
  std::string piece;
  std::size_t at = 0;
  for (auto mark = text.find("@@"); mark != std::string::npos; mark = text.find("@@", at)) {
    const auto end = text.find("@@", mark + 2);
    const std::string name = end == std::string::npos ? "" : text.substr(mark + 2, end - mark - 2);
    if (!contains(kSlots, name)) return file + ":" + std::to_string(lineOf(text, mark)) + ": leftover placeholder";
    piece += text.substr(at, mark - 1 - at);
    script.pieces.push_back(piece);
    script.slots.push_back(name);
    piece.clear();
    at = end + 3;
  }
  piece += text.substr(at);
  if (piece.empty() || piece.back() != '\n') piece += '\n';
  // Names the file in the page's stack traces (the shell's user scripts
  // have no source name of their own).
  piece += "//# sourceURL=scripts/" + script.file + "\n";
  script.pieces.push_back(piece);
  for (const auto& p : script.pieces)
    if (p.find(")" + std::string(kRawDelimiter) + "\"") != std::string::npos)
      return script.file + ": contains the raw string delimiter";
  return "";
}

// Reads one source file and writes the identifiers in; "" and the text in
// `out` on success.
std::string readSubstituted(const std::string& path, bool slotsAllowed, std::string& out) {
  std::string text;
  if (!trellune::codegen::readFile(path, text)) return "cannot read " + path;
  std::string failure;
  out = substitute(baseName(path), text, slotsAllowed, failure);
  return failure;
}

// The parts of a bundle joined inside one function, each in a block; "" and
// the text in `out` on success.
std::string joinBundle(const std::vector<std::string>& paths, std::string& out) {
  out = "(function () {\n'use strict';\nconst " + std::string(kParts) + " = {};\n";
  for (const auto& path : paths) {
    std::string text;
    if (auto failure = readSubstituted(path, false, text); !failure.empty()) return failure;
    if (text.empty() || text.back() != '\n') text += '\n';
    out += "{  // " + baseName(path) + "\n" + text + "}\n";
  }
  out += "})();\n";
  return "";
}

std::string rawLiteral(const std::string& text) {
  return "R\"" + std::string(kRawDelimiter) + "(" + text + ")" + std::string(kRawDelimiter) + "\"";
}

std::string headerText(const std::vector<Script>& scripts) {
  std::ostringstream out;
  out << "// Generated by tools/embed_scripts.cpp from scripts/*.js; do not edit.\n"
         "#pragma once\n\n"
         "#include <span>\n#include <string_view>\n\n"
         "namespace trellune::scripts::embedded {\n\n"
         "// One page script: the text pieces between its run-time slots, and the\n"
         "// slot names (one fewer than the pieces).\n"
         "struct Script {\n"
         "  std::string_view file;\n"
         "  std::span<const std::string_view> pieces;\n"
         "  std::span<const std::string_view> slots;\n"
         "};\n\n";
  for (const auto& script : scripts) out << "extern const Script " << script.symbol << ";  // " << script.file << "\n";
  out << "\n}  // namespace trellune::scripts::embedded\n";
  return out.str();
}

std::string sourceText(const std::vector<Script>& scripts) {
  std::ostringstream out;
  out << "// Generated by tools/embed_scripts.cpp from scripts/*.js; do not edit.\n"
         "#include \"page_scripts_embedded.hpp\"\n\n"
         "namespace trellune::scripts::embedded {\n"
         "namespace {\n\n";
  for (const auto& script : scripts) {
    out << "constexpr std::string_view " << script.symbol << "Pieces[] = {\n";
    for (const auto& piece : script.pieces) out << rawLiteral(piece) << ",\n";
    out << "};\n";
    if (!script.slots.empty()) {
      out << "constexpr std::string_view " << script.symbol << "Slots[] = {";
      for (const auto& slot : script.slots) out << "\"" << slot << "\", ";
      out << "};\n";
    }
    out << "\n";
  }
  out << "}  // namespace\n\n";
  for (const auto& script : scripts) {
    out << "const Script " << script.symbol << "{\"" << script.file << "\", " << script.symbol << "Pieces, ";
    out << (script.slots.empty() ? std::string("{}") : script.symbol + "Slots") << "};\n";
  }
  out << "\n}  // namespace trellune::scripts::embedded\n";
  return out.str();
}

// The text as a page would run it, with sample values in the slots.
std::string checkText(const Script& script) {
  std::string text = script.module ? "(function () { " : "";
  for (std::size_t i = 0; i < script.pieces.size(); ++i) {
    text += script.pieces[i];
    if (i < script.slots.size()) text += "\"sample\"";
  }
  if (script.module) text += " })();\n";
  return text;
}

// The scripts and identifiers as a CommonJS module: module.exports =
// { identifiers: { NAME: value }, scripts: { "file.js": { module, pieces, slots } } }.
std::string nodeModuleText(const std::vector<Script>& scripts) {
  nlohmann::ordered_json identifiers = nlohmann::ordered_json::object();
  for (const auto& identifier : kIdentifiers)
    identifiers[std::string(identifier.placeholder)] = std::string(identifier.value);
  nlohmann::ordered_json files = nlohmann::ordered_json::object();
  for (const auto& script : scripts)
    files[script.file] = {{"module", script.module}, {"pieces", script.pieces}, {"slots", script.slots}};
  const nlohmann::ordered_json exported = {{"identifiers", identifiers}, {"scripts", files}};
  return "// Generated by tools/embed_scripts.cpp from scripts/*.js; do not edit.\n"
         "'use strict';\n"
         "module.exports = " +
         exported.dump(1) + ";\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5)
    return failWith(
        "usage: embed_scripts OUTPUT.hpp OUTPUT.cpp CHECK_DIR [--commands KEYS.txt] [--js OUTPUT.js] "
        "[--bundle NAME.js COUNT PART.js...]... SCRIPT.js...");
  for (const auto& identifier : kIdentifiers)
    if (!isPlainText(identifier.value))
      return failWith("identifier " + std::string(identifier.placeholder) + " needs escaping");

  for (int i = 4; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) != "--commands") continue;
    std::string keys;
    if (!trellune::codegen::readFile(argv[i + 1], keys)) return failWith(std::string("cannot read ") + argv[i + 1]);
    std::istringstream lines(keys);
    for (std::string key; std::getline(lines, key);)
      if (!key.empty()) commandKeys.insert(key);
  }

  std::vector<Script> scripts;
  std::string nodeModule;
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--commands") {
      if (i + 1 >= argc) return failWith("--commands needs a file name");
      ++i;
      continue;
    }
    if (arg == "--js") {
      if (i + 1 >= argc) return failWith("--js needs a file name");
      nodeModule = argv[++i];
      continue;
    }
    std::string text;
    std::string file;
    std::size_t partCount = 0;
    if (arg == "--bundle") {
      if (i + 2 >= argc) return failWith("--bundle needs a name and a count");
      file = argv[i + 1];
      const int count = std::atoi(argv[i + 2]);
      if (count <= 0 || i + 2 + count >= argc) return failWith("--bundle " + file + ": bad part count");
      const std::vector<std::string> parts(argv + i + 3, argv + i + 3 + count);
      i += 2 + count;
      if (auto failure = joinBundle(parts, text); !failure.empty()) return failWith(failure);
      partCount = parts.size();
    } else {
      if (auto failure = readSubstituted(arg, true, text); !failure.empty()) return failWith(failure);
      file = arg;
    }

    Script script;
    script.file = baseName(file);
    if (!script.file.ends_with(".js")) return failWith(file + ": not a .js file");
    script.symbol = symbolFor(script.file);
    script.module = script.file.ends_with("_module.js");
    if (auto failure = cut(text, script.file, script); !failure.empty()) return failWith(failure);
    if (partCount > 0) {
      std::size_t size = 0;
      for (const auto& piece : script.pieces) size += piece.size();
      std::printf("page script %s: %zu bytes from %zu files\n", script.file.c_str(), size, partCount);
    }
    scripts.push_back(std::move(script));
  }

  const std::string checkDir = argv[3];
  for (const auto& script : scripts)
    if (!trellune::codegen::writeOutput(checkDir + "/" + script.file, checkText(script)))
      return failWith("cannot write " + checkDir + "/" + script.file);
  if (!nodeModule.empty() && !trellune::codegen::writeOutput(nodeModule, nodeModuleText(scripts)))
    return failWith("cannot write " + nodeModule);
  if (!trellune::codegen::writeOutput(argv[1], headerText(scripts)))
    return failWith(std::string("cannot write ") + argv[1]);
  if (!trellune::codegen::writeOutput(argv[2], sourceText(scripts)))
    return failWith(std::string("cannot write ") + argv[2]);
  return 0;
}
