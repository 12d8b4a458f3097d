// Build-time generator of the shell's built-in text catalogues.
//
//   trellune_compile_texts OUTPUT.cpp LANGUAGE=CATALOGUE.po... -- SOURCE...
//
// Reads each gettext catalogue (msgid/msgstr pairs; comments, the header
// entry and obsolete entries are skipped) and writes one C++ table per
// language, sorted by message id, that base/text_catalogue.hpp declares.
// It then checks the sources: every text given to tr("...") or
// textIn(language, "...") as a literal
// must have a translation in every catalogue that is neither empty nor
// marked fuzzy; otherwise it names each missing one and fails, so the
// build stops.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/codegen.hpp"

namespace {

constexpr const char* kTool = "trellune_compile_texts";

struct Entry {
  std::string text;
  bool fuzzy = false;
};

struct Catalogue {
  std::string language;
  std::string path;
  std::map<std::string, Entry> entries;  // by message id
};

// The value of a C or PO string literal body, escapes resolved; nullopt on a
// malformed escape.
std::optional<std::string> unescape(const std::string& body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      out.push_back(body[i]);
      continue;
    }
    if (++i == body.size()) return std::nullopt;
    switch (body[i]) {
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

// A quoted string starting at `line[pos]`, which is '"'.
std::optional<std::string> quoted(const std::string& line, std::size_t pos) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  std::size_t end = pos + 1;
  while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
  if (end >= line.size()) return std::nullopt;
  for (std::size_t rest = end + 1; rest < line.size(); ++rest)
    if (line[rest] != ' ' && line[rest] != '\t' && line[rest] != '\r') return std::nullopt;
  return unescape(line.substr(pos + 1, end - pos - 1));
}

bool readCatalogue(Catalogue& catalogue, std::string& error) {
  std::ifstream in(catalogue.path);
  if (!in) {
    error = catalogue.path + ": cannot be read";
    return false;
  }
  std::string line;
  int number = 0;
  bool fuzzy = false;
  std::optional<std::string> msgid;
  std::optional<std::string> msgstr;
  std::string* current = nullptr;
  auto flush = [&] {
    if (msgid && msgstr && !msgid->empty()) catalogue.entries[*msgid] = Entry{*msgstr, fuzzy};
    msgid.reset();
    msgstr.reset();
    current = nullptr;
    fuzzy = false;
  };
  auto fail = [&](const std::string& what) {
    error = catalogue.path + ":" + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) {
      flush();
      continue;
    }
    line = line.substr(start);
    if (line.rfind("#~", 0) == 0) continue;  // obsolete
    if (line[0] == '#') {
      if (msgstr) flush();
      if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string::npos) fuzzy = true;
      continue;
    }
    if (line.rfind("msgctxt", 0) == 0 || line.rfind("msgid_plural", 0) == 0 || line.rfind("msgstr[", 0) == 0)
      return fail("contexts and plural forms are not used here");
    if (line.rfind("msgid ", 0) == 0) {
      if (msgid) flush();
      auto value = quoted(line, 6);
      if (!value) return fail("malformed msgid");
      msgid = *value;
      current = &*msgid;
    } else if (line.rfind("msgstr ", 0) == 0) {
      if (!msgid || msgstr) return fail("msgstr without its msgid");
      auto value = quoted(line, 7);
      if (!value) return fail("malformed msgstr");
      msgstr = *value;
      current = &*msgstr;
    } else if (line[0] == '"') {
      auto value = quoted(line, 0);
      if (!value || current == nullptr) return fail("a string continues nothing");
      *current += *value;
    } else {
      return fail("unknown line");
    }
  }
  flush();
  return true;
}

bool isNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The bodies of the string literals in `line` given as the one argument of
// tr(...), or as the second of textIn(language, ...).
std::vector<std::string> literalsGiven(const std::string& line) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (at > 0 && isNamePart(line[at - 1])) continue;
    std::size_t i;
    if (line.compare(at, 3, "tr(") == 0) {
      i = at + 3;
    } else if (line.compare(at, 7, "textIn(") == 0) {
      i = at + 7;
      while (i < line.size() && (isNamePart(line[i]) || line[i] == '.')) ++i;
      if (line.compare(i, 2, ", ") != 0) continue;
      i += 2;
    } else {
      continue;
    }
    if (i >= line.size() || line[i] != '"') continue;
    std::size_t end = i + 1;
    while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    if (end + 1 < line.size() && line[end + 1] == ')') out.push_back(line.substr(i + 1, end - i - 1));
  }
  return out;
}

// The literal texts given to tr(...) in `path`, with their line numbers.
std::vector<std::pair<std::string, int>> usedTexts(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::pair<std::string, int>> out;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    for (const std::string& body : literalsGiven(line))
      if (auto text = unescape(body)) out.emplace_back(*text, number);
  }
  return out;
}

// `text` as the body of a C++ string literal; bytes outside printable
// ASCII as three-digit octal escapes, which never run into what follows.
std::string literal(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f) {
      char buffer[5];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return trellune::codegen::failWith(kTool, "usage: OUTPUT.cpp LANGUAGE=CATALOGUE.po... -- SOURCE...");
  const std::string output = argv[1];
  std::vector<Catalogue> catalogues;
  std::vector<std::string> sources;
  bool inSources = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      inSources = true;
    } else if (inSources) {
      sources.push_back(arg);
    } else {
      const auto equals = arg.find('=');
      if (equals == std::string::npos || equals == 0) return trellune::codegen::failWith(kTool, "bad catalogue " + arg);
      catalogues.push_back(Catalogue{arg.substr(0, equals), arg.substr(equals + 1), {}});
    }
  }
  for (auto& catalogue : catalogues) {
    std::string error;
    if (!readCatalogue(catalogue, error)) return trellune::codegen::failWith(kTool, error);
  }

  int missing = 0;
  for (const auto& source : sources)
    for (const auto& [text, line] : usedTexts(source))
      for (const auto& catalogue : catalogues) {
        const auto it = catalogue.entries.find(text);
        const char* problem = it == catalogue.entries.end() ? "has no entry"
                              : it->second.fuzzy            ? "has only a fuzzy entry"
                              : it->second.text.empty()     ? "has an empty entry"
                                                            : nullptr;
        if (problem == nullptr) continue;
        std::fprintf(stderr, "%s:%d: the text \"%s\" %s in %s\n", source.c_str(), line, literal(text).c_str(), problem,
                     catalogue.path.c_str());
        ++missing;
      }
  if (missing != 0)
    return trellune::codegen::failWith(kTool, std::to_string(missing) + " text(s) used with tr() lack a translation");

  std::ostringstream out;
  out << "// Generated by " << kTool << " from the catalogues of po/. Do not edit.\n"
      << "#include \"base/text_catalogue.hpp\"\n\n"
      << "namespace trellune {\nnamespace {\n\n";
  for (const auto& catalogue : catalogues) {
    out << "constexpr TextEntry k_" << catalogue.language << "[] = {\n";
    std::size_t count = 0;
    for (const auto& [id, entry] : catalogue.entries) {
      if (entry.fuzzy || entry.text.empty()) continue;
      out << "    {\"" << literal(id) << "\", \"" << literal(entry.text) << "\"},\n";
      ++count;
    }
    if (count == 0) out << "    {\"\", \"\"},\n";
    out << "};\n\n";
  }
  out << "constexpr Catalogue kCatalogues[] = {\n";
  for (const auto& catalogue : catalogues)
    out << "    {\"" << literal(catalogue.language) << "\", k_" << catalogue.language << "},\n";
  out << "};\n\n}  // namespace\n\n"
      << "std::span<const Catalogue> builtInCatalogues() { return kCatalogues; }\n\n"
      << "}  // namespace trellune\n";
  if (!trellune::codegen::writeOutput(output, out.str()))
    return trellune::codegen::failWith(kTool, "cannot write " + output);
  return 0;
}
