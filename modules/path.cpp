#include "modules/path.hpp"

#include <glib.h>

#include <memory>
#include <vector>

#include "bridge/runtime.hpp"

namespace trellune {
namespace {

// Texts from the environment or the file system may be in any encoding; the
// page receives them with invalid sequences replaced.
std::string validUtf8(const std::string& text) {
  // A length of -1 makes GLib read up to the terminating null. g_utf8_make_valid returns a newly
  // allocated string, which the unique_ptr frees after the copy is made.
  if (g_utf8_validate(text.c_str(), -1, nullptr)) return text;
  std::unique_ptr<gchar, decltype(&g_free)> fixed(g_utf8_make_valid(text.c_str(), -1), g_free);
  return fixed.get();
}

// "/a//b/" gives "a" and "b"; the leading slash is lost, so callers that care must test for it
// themselves. The views point into `path`, which has to outlive them.
std::vector<std::string_view> splitSegments(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto segment = path.substr(0, slash);
    if (!segment.empty()) out.push_back(segment);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Collapses separators, drops "." and resolves ".." lexically; ".." above
// the root stays at the root, above a relative start it is kept. No trailing
// separator; an empty result is ".".
std::string normalize(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> kept;
  for (auto segment : splitSegments(path)) {
    if (segment == ".") continue;
    if (segment == "..") {
      // A kept ".." must not be popped, or "../.." would collapse to nothing. "a/../../b" drops
      // "a", keeps the second ".." and gives "../b", while "/a/../../b" gives "/b".
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (!absolute)
        kept.push_back(segment);
      continue;
    }
    kept.push_back(segment);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(kept[i]);
  }
  return out.empty() ? "." : out;
}

// A later absolute segment does not start over as it does in resolve: {"a", "/b"} gives "a/b".
// Empty segments are skipped, since a leading one would otherwise make the result absolute. No
// segments at all give ".".
std::string join(const std::vector<std::string>& segments) {
  std::string joined;
  for (const auto& segment : segments) {
    if (segment.empty()) continue;
    if (!joined.empty()) joined.push_back('/');
    joined.append(segment);
  }
  return normalize(joined);
}

// Segments are taken from the right until one is absolute; the working
// directory completes a relative result.
Result<std::string> resolve(const std::vector<std::string>& segments, const PathSources& sources) {
  std::vector<std::string> used;
  bool absolute = false;
  for (auto it = segments.rbegin(); it != segments.rend() && !absolute; ++it) {
    if (it->empty()) continue;
    // Inserting at the front restores the given order. {"/a", "/b", "c"} takes "c", then "/b", and
    // stops, giving "/b/c".
    used.insert(used.begin(), *it);
    absolute = it->front() == '/';
  }
  // The working directory is asked for only when needed, so an absolute input succeeds even where
  // it is unavailable.
  if (!absolute) {
    auto cwd = sources.currentDir();
    if (!cwd || !cwd->starts_with('/')) return fail("the current directory is unavailable");
    used.insert(used.begin(), validUtf8(*cwd));
  }
  return join(used);
}

// Nothing is normalized: "/a/b/" gives "/a", "a" gives "." and "/a/.." gives "/a".
Result<std::string> dirname(std::string_view path) {
  auto trimEnd = [](std::string_view& p) {
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  };
  std::string_view rest = path;
  trimEnd(rest);
  if (rest.empty()) return fail("path does not have a parent");  // "" or only separators
  auto slash = rest.rfind('/');
  if (slash == std::string_view::npos) return std::string(".");
  rest = rest.substr(0, slash);
  trimEnd(rest);
  // Empty here means that the only separators left were leading ones, as in "/a", so the parent is
  // the root.
  return rest.empty() ? std::string("/") : std::string(rest);
}

// The last component that names something: trailing "." components are
// skipped, and a path ending in ".." or the root has none.
std::optional<std::string_view> lastName(std::string_view path) {
  // The vector is local, but its views refer to the caller's `path`, so the returned name stays
  // valid as long as that does.
  auto segments = splitSegments(path);
  while (!segments.empty() && segments.back() == ".") segments.pop_back();
  if (segments.empty() || segments.back() == "..") return std::nullopt;
  return segments.back();
}

Result<std::string> extname(std::string_view path) {
  auto name = lastName(path);
  auto dot = name ? name->rfind('.') : std::string_view::npos;
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string_view::npos || dot == 0) return fail("path does not have an extension");
  // "a.tar.gz" gives "gz", and a name ending in a dot gives an empty extension, which is not an
  // error.
  return std::string(name->substr(dot + 1));
}

Result<std::string> basename(std::string_view path, const std::optional<std::string>& ext) {
  auto name = lastName(path);
  if (!name) return fail("path does not have a basename");
  // The suffix is compared as plain text, dot included: "a.txt" with ".txt" gives "a", but with
  // "txt" it gives "a.".
  if (ext && !ext->empty() && name->ends_with(*ext)) name->remove_suffix(ext->size());
  return std::string(*name);
}

CommandReply reply(const Result<std::string>& result) {
  return result ? CommandReply::ok(*result) : CommandReply(result.failure());
}

CommandReply resolveDirectory(const CommandCall& call, const PathSources& sources) {
  TRELLUNE_TRY(auto code, call.arg<std::uint32_t>("directory"));
  TRELLUNE_TRY(auto tail, call.optionalArg<std::string>("path"));
  auto dir = baseDirectoryFromCode(code);
  if (!dir) return CommandReply::error(kUnknownPath);
  TRELLUNE_TRY(auto base, resolveBaseDirectory(*dir, call.runtime.identity().identifier, sources));
  // Because join is used, a tail of "/x" is appended to the base and does not replace it.
  return CommandReply::ok(join({validUtf8(base), tail.value_or("")}));
}

CommandReply resolveCommand(const CommandCall& call, const PathSources& sources) {
  TRELLUNE_TRY(auto paths, call.arg<std::vector<std::string>>("paths"));
  return reply(resolve(paths, sources));
}

CommandReply normalizeCommand(const CommandCall& call) {
  TRELLUNE_TRY(auto path, call.arg<std::string>("path"));
  return CommandReply::ok(normalize(path));
}

CommandReply joinCommand(const CommandCall& call) {
  TRELLUNE_TRY(auto paths, call.arg<std::vector<std::string>>("paths"));
  return CommandReply::ok(join(paths));
}

CommandReply dirnameCommand(const CommandCall& call) {
  TRELLUNE_TRY(auto path, call.arg<std::string>("path"));
  return reply(dirname(path));
}

CommandReply extnameCommand(const CommandCall& call) {
  TRELLUNE_TRY(auto path, call.arg<std::string>("path"));
  return reply(extname(path));
}

CommandReply basenameCommand(const CommandCall& call) {
  TRELLUNE_TRY(auto path, call.arg<std::string>("path"));
  TRELLUNE_TRY(auto ext, call.optionalArg<std::string>("ext"));
  return reply(basename(path, ext));
}

CommandReply isAbsoluteCommand(const CommandCall& call) {
  TRELLUNE_TRY(auto path, call.arg<std::string>("path"));
  // Looks at the first character alone, so an empty path is not absolute.
  return CommandReply::ok(path.starts_with('/'));
}

}  // namespace

Module pathModule(PathSources sources) {
  // The handlers outlive this call, so they hold the sources through a shared pointer and not by
  // reference.
  auto shared = std::make_shared<const PathSources>(std::move(sources));
  return Module{
      .name = "path",
      .commands =
          {
              {"resolve_directory",
               syncHandler([shared](const CommandCall& call) { return resolveDirectory(call, *shared); })},
              {"resolve", syncHandler([shared](const CommandCall& call) { return resolveCommand(call, *shared); })},
              {"normalize", syncHandler(normalizeCommand)},
              {"join", syncHandler(joinCommand)},
              {"dirname", syncHandler(dirnameCommand)},
              {"extname", syncHandler(extnameCommand)},
              {"basename", syncHandler(basenameCommand)},
              {"is_absolute", syncHandler(isAbsoluteCommand)},
          },
      .script = {},
      .setup = {},
  };
}

}  // namespace trellune
