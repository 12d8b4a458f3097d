// The `path` module: path arithmetic, base directories under a controlled
// environment, and the argument error texts.
#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/xdg_dirs.hpp"
#include "bridge/runtime.hpp"
#include "config/identifiers.hpp"
#include "modules/path.hpp"
#include "tests/unit/module_harness.hpp"

namespace trellune {
namespace {

using Json = nlohmann::json;

// A made-up user: only what the maps hold exists.
struct FakeSystem {
  // `std::less<>` allows a lookup by string_view, which is what the environment source receives,
  // without building a string first.
  std::map<std::string, std::string, std::less<>> env;
  // File contents by full path; a path that is not a key counts as a missing file.
  std::map<std::string, std::string> files;
  // These three are optional so that a test can reset one and see what happens when the system has
  // no answer.
  std::optional<std::string> accountHome = "/var/home/ana";
  std::optional<std::string> exeDir = "/opt/trellune/bin";
  std::optional<std::string> cwd = "/home/ana/work";

  // The lambdas capture `this` and read the members at call time. A test may therefore change the
  // environment after making the module, but the FakeSystem must outlive it and must not be moved.
  PathSources sources() const {
    return PathSources{
        .env = [this](std::string_view name) -> std::optional<std::string> {
          auto it = env.find(name);
          if (it == env.end()) return std::nullopt;
          return it->second;
        },
        .readFile = [this](const std::string& path) -> std::optional<std::string> {
          auto it = files.find(path);
          if (it == files.end()) return std::nullopt;
          return it->second;
        },
        .accountHome = [this] { return accountHome; },
        .executableDir = [this] { return exeDir; },
        .currentDir = [this] { return cwd; },
    };
  }
};

// The outcome of one command: the JSON result, or the error text.
struct Outcome {
  bool ok;
  Json value;
};

// JSON arguments travel as text, as they do from the page.
Outcome invoke(const Module& module, std::string_view command, InvocationBody body) {
  // A new runtime for each call and no hosts attached: the path commands depend on their sources,
  // not on windows or earlier calls.
  ShellRuntime runtime(kIdentity);
  const CommandReply reply = testing::callCommand(module, command, std::move(body), runtime);
  // Success and failure both arrive as JSON text, so one parse serves both and the flag tells them
  // apart.
  return {!reply.failed(), Json::parse(reply.json)};
}

// One row of a table. `ok` is needed next to `expected` because an error is also a plain string
// and could otherwise pass for a result.
struct Case {
  const char* command;
  Json args;
  bool ok;
  Json expected;  // the result, or the error text
};

void runCases(const Module& module, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // EXPECT is used below so that one wrong row does not hide the rest, and the printed arguments
    // say which row it was.
    auto out = invoke(module, c.command, c.args);
    EXPECT_EQ(out.ok, c.ok) << c.command << " " << c.args.dump() << " gave " << out.value.dump();
    EXPECT_EQ(out.value, c.expected) << c.command << " " << c.args.dump();
  }
}

// The application's own directories end in this identifier, so the expected paths follow it if it
// changes.
const std::string kId(ids::kIdentifier);

// The comparison is exact and in table order, so adding, renaming or moving a command means
// changing this list.
TEST(PathModule, HasTheEightCommands) {
  auto module = pathModule();
  EXPECT_EQ(module.name, "path");
  ASSERT_TRUE(module.checkTable());
  std::vector<std::string> names;
  for (const auto& entry : module.commands) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"resolve_directory", "resolve", "normalize", "join", "dirname", "extname",
                                             "basename", "is_absolute"}));
}

// Results are worked out from the text alone. In "a/../../b" the first ".." cancels "a" and the
// second has nothing left to cancel, so a relative path keeps it: "../b". In "/../.." both are
// dropped, since nothing lies above the root.
TEST(PathModule, PathArithmeticFollowsPosixRules) {
  FakeSystem system;
  auto module = pathModule(system.sources());
  // `join` and `resolve` treat an absolute segment differently: joining "a", "", "/b" gives "a/b",
  // while `resolve` starts again at the last absolute one, so "/a", "b", "/c", "d" gives "/c/d".
  // Four ".." from /home/ana/work use up its three parts and the fourth stays at the root. An
  // empty extension, as in "a.", is a success, but a name with no extension is an error.
  runCases(module, {
                       // normalize: separators collapse, "." and ".." resolve, ".." stops at the root.
                       {"normalize", {{"path", "/a//b/./c/../d/"}}, true, "/a/b/d"},
                       {"normalize", {{"path", ""}}, true, "."},
                       {"normalize", {{"path", "./"}}, true, "."},
                       {"normalize", {{"path", "/../.."}}, true, "/"},
                       {"normalize", {{"path", "a/../../b"}}, true, "../b"},
                       {"normalize", {{"path", "//"}}, true, "/"},
                       // join: segments with "/", empty ones skipped, then normalized.
                       {"join", {{"paths", {"a", "b/", "c"}}}, true, "a/b/c"},
                       {"join", {{"paths", {"/", "..", "x"}}}, true, "/x"},
                       {"join", {{"paths", {"a", "", "/b"}}}, true, "a/b"},
                       {"join", {{"paths", {"a", ".."}}}, true, "."},
                       {"join", {{"paths", Json::array()}}, true, "."},
                       // resolve: rightmost absolute segment wins, the working directory completes the rest.
                       {"resolve", {{"paths", {"x", "y"}}}, true, "/home/ana/work/x/y"},
                       {"resolve", {{"paths", {"/a", "b", "/c", "d"}}}, true, "/c/d"},
                       {"resolve", {{"paths", {"/", "..", ".."}}}, true, "/"},
                       {"resolve", {{"paths", {"..", "..", "..", ".."}}}, true, "/"},
                       {"resolve", {{"paths", Json::array()}}, true, "/home/ana/work"},
                       // dirname
                       {"dirname", {{"path", "/a/b"}}, true, "/a"},
                       {"dirname", {{"path", "/a/b/"}}, true, "/a"},
                       {"dirname", {{"path", "/a"}}, true, "/"},
                       {"dirname", {{"path", "a//b"}}, true, "a"},
                       {"dirname", {{"path", "a"}}, true, "."},
                       {"dirname", {{"path", "/"}}, false, "path does not have a parent"},
                       {"dirname", {{"path", "//"}}, false, "path does not have a parent"},
                       {"dirname", {{"path", ""}}, false, "path does not have a parent"},
                       // extname: without the dot; a leading dot is a hidden name.
                       {"extname", {{"path", "a.tar.gz"}}, true, "gz"},
                       {"extname", {{"path", "a."}}, true, ""},
                       {"extname", {{"path", "/x/file.txt/"}}, true, "txt"},
                       {"extname", {{"path", ".bashrc"}}, false, "path does not have an extension"},
                       {"extname", {{"path", "dir.d/file"}}, false, "path does not have an extension"},
                       {"extname", {{"path", ".."}}, false, "path does not have an extension"},
                       {"extname", {{"path", "/"}}, false, "path does not have an extension"},
                       // basename, with `ext` cut off the end.
                       {"basename", {{"path", "/a/b.txt"}}, true, "b.txt"},
                       {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, true, "b"},
                       {"basename", {{"path", "/a/b.txt"}, {"ext", "b.txt"}}, true, ""},
                       {"basename", {{"path", "/a/b.txt"}, {"ext", ".md"}}, true, "b.txt"},
                       {"basename", {{"path", "/a/b.txt"}, {"ext", nullptr}}, true, "b.txt"},
                       {"basename", {{"path", "/a/b/"}}, true, "b"},
                       {"basename", {{"path", "a/."}}, true, "a"},
                       {"basename", {{"path", "/"}}, false, "path does not have a basename"},
                       {"basename", {{"path", ".."}}, false, "path does not have a basename"},
                       {"basename", {{"path", "a/.."}}, false, "path does not have a basename"},
                       // is_absolute
                       {"is_absolute", {{"path", "/x"}}, true, true},
                       {"is_absolute", {{"path", "x/y"}}, true, false},
                       {"is_absolute", {{"path", ""}}, true, false},
                   });
}

// The wording depends on where the value goes wrong: a string in place of the list is quoted, but
// a list with a wrong element is described as a "sequence" without naming the element. The number
// in "1" is not converted from text.
TEST(PathModule, ArgumentErrorsNameTheKeyAndCommand) {
  FakeSystem system;
  auto module = pathModule(system.sources());
  runCases(module,
           {
               {"normalize", Json::object(), false,
                "invalid args `path` for command `normalize`: command normalize missing required key path"},
               {"join",
                {{"paths", "a"}},
                false,
                "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence of strings"},
               {"resolve",
                {{"paths", {"a", 1}}},
                false,
                "invalid args `paths` for command `resolve`: invalid type: sequence, expected a sequence of strings"},
               {"dirname",
                {{"path", 3}},
                false,
                "invalid args `path` for command `dirname`: invalid type: integer `3`, expected a string"},
               {"basename",
                {{"path", "a"}, {"ext", 5}},
                false,
                "invalid args `ext` for command `basename`: invalid type: integer `5`, expected a string"},
               {"resolve_directory",
                {{"directory", "1"}},
                false,
                "invalid args `directory` for command `resolve_directory`: invalid type: string \"1\", expected u32"},
               {"resolve_directory",
                {{"directory", 4}, {"path", false}},
                false,
                "invalid args `path` for command `resolve_directory`: invalid type: boolean `false`, expected a "
                "string"},
           });
  // A raw byte body has no keys to look up, so the message names the payload type instead of
  // reporting a missing key.
  auto raw = invoke(module, "is_absolute", Bytes{'/', 'x'});
  EXPECT_FALSE(raw.ok);
  EXPECT_EQ(raw.value,
            "invalid args `path` for command `is_absolute`: command is_absolute expected a value for key path but the "
            "IPC call used a bytes payload");
}

// Directories are looked up in the order variable, then default under the home directory. The
// music, documents and templates folders come from the user-dirs file instead.
TEST(PathModule, ResolveDirectoryFollowsXdgRules) {
  FakeSystem system;
  // The trailing slash of "/data/" must not reach the results, which are "/data" and
  // "/data/fonts". The relative value falls back to /home/ana/.config, and the user-dirs file is
  // read from that folder.
  system.env = {
      {"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/data/"}, {"XDG_CONFIG_HOME", "relative/config"},  // relative: ignored
  };
  // Three sorts of entry: one relative to $HOME, one absolute with a trailing slash, and one with
  // an escaped quote that must come out as a plain quote. The comment line must be skipped.
  system.files["/home/ana/.config/user-dirs.dirs"] =
      "# written by the user-dirs tool\n"
      "XDG_MUSIC_DIR=\"$HOME/Musique\"\n"
      "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n"
      "XDG_TEMPLATES_DIR=\"$HOME/Mod\\\"eles\"\n";
  auto module = pathModule(system.sources());
  // Builds the arguments for a code alone; rows that also pass a path write them out in full.
  auto dir = [](int code) { return Json{{"directory", code}}; };
  // An extra path is joined below the directory and normalized: "logs/../db.sqlite" becomes
  // "db.sqlite", and "/etc" under the home directory gives /home/ana/etc instead of replacing it.
  // The codes 0 and 24 are valid numbers that match no directory, so they fail as unknown paths
  // and not as bad arguments.
  runCases(module, {
                       {"resolve_directory", dir(1), true, "/home/ana/Musique"},
                       {"resolve_directory", dir(2), true, "/home/ana/.cache"},
                       {"resolve_directory", dir(3), true, "/home/ana/.config"},
                       {"resolve_directory", dir(4), true, "/data"},
                       {"resolve_directory", dir(5), true, "/data"},
                       {"resolve_directory", dir(6), true, "/srv/docs"},
                       {"resolve_directory", dir(7), false, "unknown path"},  // not in user-dirs
                       {"resolve_directory", dir(11), true, "/opt/trellune/bin"},
                       {"resolve_directory", dir(12), true, "/tmp"},
                       {"resolve_directory", dir(13), true, "/home/ana/.config/" + kId},
                       {"resolve_directory", dir(14), true, "/data/" + kId},
                       {"resolve_directory", dir(15), true, "/data/" + kId},
                       {"resolve_directory", dir(16), true, "/home/ana/.cache/" + kId},
                       {"resolve_directory", dir(17), true, "/data/" + kId + "/logs"},
                       {"resolve_directory", dir(18), true, "/home/ana/Desktop"},  // the one default
                       {"resolve_directory", dir(19), true, "/home/ana/.local/bin"},
                       {"resolve_directory", dir(20), true, "/data/fonts"},
                       {"resolve_directory", dir(21), true, "/home/ana"},
                       {"resolve_directory", dir(22), false, "unknown path"},  // XDG_RUNTIME_DIR unset
                       {"resolve_directory", dir(23), true, "/home/ana/Mod\"eles"},
                       {"resolve_directory", dir(0), false, "unknown path"},
                       {"resolve_directory", dir(24), false, "unknown path"},
                       {"resolve_directory",
                        {{"directory", 14}, {"path", "logs/../db.sqlite"}},
                        true,
                        "/data/" + kId + "/db.sqlite"},
                       {"resolve_directory", {{"directory", 21}, {"path", "/etc"}}, true, "/home/ana/etc"},
                   });

  // The same module is used again with changed variables, which proves that the environment is
  // read at each command and not stored when the module is made.
  system.env["XDG_RUNTIME_DIR"] = "/run/user/1000";
  system.env["TMPDIR"] = "/var/tmp/ana";
  system.env["XDG_BIN_HOME"] = "/home/ana/bin";
  system.env["XDG_CONFIG_HOME"] = "/etc/ana";  // user-dirs is now read from here: none there
  // Code 1 worked above and now fails, because the user-dirs file exists only under the old
  // configuration folder. Codes 12 and 19 had defaults before and now follow their variables.
  runCases(module, {
                       {"resolve_directory", dir(22), true, "/run/user/1000"},
                       {"resolve_directory", dir(12), true, "/var/tmp/ana"},
                       {"resolve_directory", dir(19), true, "/home/ana/bin"},
                       {"resolve_directory", dir(13), true, "/etc/ana/" + kId},
                       {"resolve_directory", dir(1), false, "unknown path"},
                   });
}

// The home directory has two sources, the HOME variable and then the account record. Everything
// built on it must fail when both are missing, instead of giving a path that starts at the root.
TEST(PathModule, HomeFallsBackToTheAccountThenFails) {
  FakeSystem system;  // no HOME
  auto module = pathModule(system.sources());
  runCases(module, {{"resolve_directory", {{"directory", 21}}, true, "/var/home/ana"},
                    {"resolve_directory", {{"directory", 2}}, true, "/var/home/ana/.cache"}});
  // A relative HOME counts as no HOME. With the account record removed as well, even code 18,
  // which otherwise has a default, has nothing to build on.
  system.env["HOME"] = "not/absolute";
  system.accountHome.reset();
  runCases(module, {{"resolve_directory", {{"directory", 21}}, false, "unknown path"},
                    {"resolve_directory", {{"directory", 2}}, false, "unknown path"},
                    {"resolve_directory", {{"directory", 18}}, false, "unknown path"}});
  system.env["XDG_CACHE_HOME"] = "/c";  // an absolute XDG home needs no home directory
  runCases(module, {{"resolve_directory", {{"directory", 16}}, true, "/c/" + kId}});
}

// The working directory is needed only to complete a relative result. "/a", "b" is already
// absolute and succeeds without it, while "a" alone cannot.
TEST(PathModule, ResolveWithoutWorkingDirectoryFails) {
  FakeSystem system;
  system.cwd.reset();
  auto module = pathModule(system.sources());
  runCases(module, {{"resolve", {{"paths", {"a"}}}, false, "the current directory is unavailable"},
                    {"resolve", {{"paths", {"/a", "b"}}}, true, "/a/b"}});
}

TEST(PathModule, InvalidUtf8FromTheEnvironmentIsReplaced) {
  FakeSystem system;
  // The byte 0xFF can never occur in UTF-8, but a Linux path may hold it. JSON text must be valid
  // UTF-8, so the reply cannot carry the byte as it is.
  system.env["HOME"] = "/home/\xff";
  auto out = invoke(pathModule(system.sources()), "resolve_directory", Json{{"directory", 21}});
  ASSERT_TRUE(out.ok) << out.value.dump();
  // These three bytes are the UTF-8 form of U+FFFD, the replacement character: one bad byte became
  // one such character and the rest of the path is unchanged.
  EXPECT_EQ(out.value, "/home/\xef\xbf\xbd");
}

// Tests the parser on its own, with "MUSIC" as the wanted name and "/h" as the home directory. An
// entry needs the exact name, double quotes and a path that is absolute or starts with $HOME.
TEST(UserDirsFile, OnlyWellFormedEntriesCount) {
  struct Row {
    const char* text;
    std::optional<std::string> expected;
  };
  // Two rows guard against matching by prefix: $HOMEX is not $HOME followed by more text, and
  // XDG_MUSICAL_DIR is not the music entry. Spaces around the name and the value are accepted, and
  // a trailing slash is dropped, so "$HOME/" gives "/h".
  const Row rows[] = {
      {"XDG_MUSIC_DIR=\"$HOME/Music\"", "/h/Music"},
      {"  XDG_MUSIC_DIR = \"/abs/m/\"  ", "/abs/m"},
      {"XDG_MUSIC_DIR=\"$HOME\"", "/h"},
      {"XDG_MUSIC_DIR=\"$HOME/\"", "/h"},
      {"XDG_MUSIC_DIR=\"/a\"\nXDG_MUSIC_DIR=\"/b\"", "/b"},  // the last line wins
      {"#XDG_MUSIC_DIR=\"/a\"", std::nullopt},
      {"XDG_MUSIC_DIR=\"relative/m\"", std::nullopt},
      {"XDG_MUSIC_DIR=\"$HOMEX/m\"", std::nullopt},
      {"XDG_MUSIC_DIR=/a", std::nullopt},  // unquoted
      {"XDG_MUSICAL_DIR=\"/a\"", std::nullopt},
      {"XDG_VIDEOS_DIR=\"/a\"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(userDirFromText(row.text, "MUSIC", "/h"), row.expected) << row.text;
  // With an empty home, plain substitution would give "/m", a wrong path that looks absolute, so
  // the entry has to be refused.
  EXPECT_EQ(userDirFromText("XDG_MUSIC_DIR=\"$HOME/m\"", "MUSIC", ""), std::nullopt) << "no home to expand";
}

// Made without sources, the module asks the real process. The check relies on the test binary
// being called test_modules_path, so renaming that target means changing the name below.
TEST(PathModule, ProcessSourcesFindTheExecutableFolder) {
  auto out = invoke(pathModule(), "resolve_directory", Json{{"directory", 11}});
  // Stops here on failure, because the value would then be an error text and not a folder.
  ASSERT_TRUE(out.ok) << out.value.dump();
  std::string resource = out.value;
  EXPECT_TRUE(g_file_test((resource + "/test_modules_path").c_str(), G_FILE_TEST_IS_EXECUTABLE))
      << resource << " should hold this test executable";
}

}  // namespace
}  // namespace trellune
