// Build-time tool: reads the page scripts, writes the bridge identifiers into
// them and emits a C++ header and source that embed the finished texts.
//
//   embed_scripts OUTPUT.hpp OUTPUT.cpp CHECK_DIR [--bundle NAME.js COUNT PART.js...]... SCRIPT.js...
//
// A bundle is one script made of several source files (the page API, one
// file per module): the parts are joined in the given order inside one
// function, so they share its scope, and the result is compacted (comment
// lines, indentation and blank lines dropped; a template literal may not
// span lines, which keeps that safe). The build prints each bundle's size.
//
// A script names an identifier as "@@NAME@@" (inside a string literal). A
// value known only at run time is a whole double-quoted literal
// "@@SLOT:NAME@@": the text is cut there, and the shell writes the value as
// a JSON string literal between the pieces, so a value can never be taken
// for a placeholder. Scripts whose file name ends in "_module.js" are module
// scripts, which the shell wraps in a function; the copies written to
// CHECK_DIR are wrapped the same way, with sample slot values, ready for a
// syntax check.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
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

constexpr std::string_view kSlotOpen = "\"@@SLOT:";
constexpr std::string_view kSlotClose = "@@\"";
constexpr std::string_view kRawDelimiter = "trellune_js";

struct Script {
  std::string file;     // file name, e.g. "transport.js"
  std::string symbol;   // C++ name, e.g. "kTransport"
  bool module = false;  // wrapped in a function by the shell
  std::vector<std::string> pieces;
  std::vector<std::string> slots;
};

struct Bundle {
  std::string file;
  std::vector<std::string> parts;
};

int failWith(const std::string& message) { return trellune::codegen::failWith("embed_scripts", message); }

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
    if (c < 0x20 || c > 0x7e || c == '\'' || c == '"' || c == '\\' || c == '`') return false;
  return true;
}

int lineOf(std::string_view text, std::size_t offset) {
  int line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n' ? 1 : 0;
  return line;
}

// Writes the identifiers in and cuts the text at its slots; "" on success.
std::string process(const std::string& source, Script& script) {
  std::string text;
  std::string piece;
  std::size_t at = 0;
  while (true) {
    const std::size_t mark = source.find("@@", at);
    if (mark == std::string::npos) {
      piece += source.substr(at);
      break;
    }
    const std::size_t end = source.find("@@", mark + 2);
    const std::string where = script.file + ":" + std::to_string(lineOf(source, mark));
    if (end == std::string::npos) return where + ": unterminated placeholder";
    const std::string_view name(source.data() + mark + 2, end - mark - 2);

    if (name.starts_with("SLOT:")) {
      const std::string_view slot = name.substr(5);
      const bool quoted = mark > 0 && source[mark - 1] == '"' && end + 2 < source.size() && source[end + 2] == '"';
      if (!quoted) return where + ": a slot must be a whole double-quoted literal " + std::string(kSlotOpen);
      bool known = false;
      for (const auto candidate : kSlots) known = known || candidate == slot;
      if (!known) return where + ": unknown slot " + std::string(slot);
      piece += source.substr(at, mark - 1 - at);
      script.pieces.push_back(piece);
      script.slots.emplace_back(slot);
      piece.clear();
      at = end + kSlotClose.size();
      continue;
    }

    const Identifier* found = nullptr;
    for (const auto& identifier : kIdentifiers)
      if (identifier.placeholder == name) found = &identifier;
    if (found == nullptr) return where + ": unknown placeholder @@" + std::string(name) + "@@";
    piece += source.substr(at, mark - at);
    piece += found->value;
    at = end + 2;
  }
  if (piece.empty() || piece.back() != '\n') piece += '\n';
  // Names the file in the page's stack traces (the shell's user scripts
  // have no source name of their own).
  piece += "//# sourceURL=scripts/" + script.file + "\n";
  script.pieces.push_back(piece);
  for (const auto& p : script.pieces)
    if (p.find(std::string(")") + std::string(kRawDelimiter) + "\"") != std::string::npos)
      return script.file + ": contains the raw string delimiter";
  return "";
}

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream source;
  source << in.rdbuf();
  text = source.str();
  return true;
}

// The parts joined inside one function, without comment lines,
// indentation or blank lines; "" and a message in `failure` on error.
std::string joinBundle(const Bundle& bundle, std::string& failure) {
  std::string text = "(function () {\n'use strict';\n";
  for (const auto& part : bundle.parts) {
    std::string source;
    if (!readFile(part, source)) {
      failure = "cannot read " + part;
      return "";
    }
    std::istringstream lines(source);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      const auto first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line.compare(first, 2, "//") == 0) continue;
      std::size_t backticks = 0;
      for (const char c : line) backticks += c == '`' ? 1 : 0;
      if (backticks % 2 != 0) {
        failure = baseName(part) + ":" + std::to_string(number) + ": a template literal spans lines";
        return "";
      }
      if (line.find("'use strict'") == first) continue;
      text += line.substr(first);
      text += '\n';
    }
  }
  return text + "})();\n";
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5)
    return failWith("usage: embed_scripts OUTPUT.hpp OUTPUT.cpp CHECK_DIR [--bundle NAME.js COUNT PART.js...]... SCRIPT.js...");
  for (const auto& identifier : kIdentifiers)
    if (!isPlainText(identifier.value))
      return failWith("identifier " + std::string(identifier.placeholder) + " needs escaping");

  std::vector<Script> scripts;
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string source;
    std::string path = arg;
    std::size_t partCount = 0;
    if (arg == "--bundle") {
      if (i + 2 >= argc) return failWith("--bundle needs a name and a count");
      Bundle bundle{argv[i + 1], {}};
      const int count = std::atoi(argv[i + 2]);
      if (count <= 0 || i + 2 + count >= argc) return failWith("--bundle " + bundle.file + ": bad part count");
      for (int k = 0; k < count; ++k) bundle.parts.emplace_back(argv[i + 3 + k]);
      i += 2 + count;
      std::string failure;
      source = joinBundle(bundle, failure);
      if (!failure.empty()) return failWith(failure);
      path = bundle.file;
      partCount = bundle.parts.size();
    } else if (!readFile(path, source)) {
      return failWith("cannot read " + path);
    }

    Script script;
    script.file = baseName(path);
    if (!script.file.ends_with(".js")) return failWith(path + ": not a .js file");
    script.symbol = symbolFor(script.file);
    script.module = script.file.ends_with("_module.js");
    if (const auto failure = process(source, script); !failure.empty()) return failWith(failure);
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
  if (!trellune::codegen::writeOutput(argv[1], headerText(scripts))) return failWith(std::string("cannot write ") + argv[1]);
  if (!trellune::codegen::writeOutput(argv[2], sourceText(scripts))) return failWith(std::string("cannot write ") + argv[2]);
  return 0;
}
