// The `app` module's answers and the packaging-format marker behind
// `bundle_type`.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "bridge/runtime.hpp"
#include "config/identifiers.hpp"
#include "config/package_format.hpp"
#include "config/settings.hpp"
#include "modules/app.hpp"
#include "tests/unit/module_harness.hpp"

namespace trellune {
namespace {

using Json = nlohmann::json;

// Builds a new runtime for each call, so no state passes from one command to the next.
CommandReply invoke(const Module& module, std::string_view command) {
  ShellRuntime runtime(kIdentity);
  return testing::callCommand(module, command, Json::object(), runtime);
}

// Replies are compared as parsed JSON, so text, booleans and their types must match but formatting
// does not.
TEST(AppModule, AnswersIdentityAndCapabilities) {
  auto module = appModule();
  EXPECT_EQ(module.name, "app");
  ASSERT_TRUE(module.checkTable());
  const std::pair<std::string, Json> rows[] = {
      {"version", "0.1.0"},
      {"name", "Trellune"},
      {"identifier", std::string(ids::kIdentifier)},
      {std::string(ids::kShellVersionCommand), std::string(kShellVersion)},
      {"bundle_type", "appimage"},
      {"supports_multiple_windows", true},
  };
  for (const auto& [command, expected] : rows) {
    auto reply = invoke(module, command);
    EXPECT_EQ(reply.kind, CommandReply::Kind::Json) << command << ": " << reply.json;
    EXPECT_EQ(Json::parse(reply.json), expected) << command;
  }
  // Together with the loop above this pins the table: six distinct names are answered and there
  // are six entries.
  EXPECT_EQ(module.commands.size(), std::size(rows)) << "no command beyond the six answers";
}

// The table must not define these two names, so that a lookup for them ends in null.
TEST(AppModule, ListenerCommandsAreLeftToTheNotFoundReply) {
  auto module = appModule();
  EXPECT_EQ(module.find("register_listener"), nullptr);
  EXPECT_EQ(module.find("remove_listener"), nullptr);
}

// The match is exact: upper case, a trailing space and unlisted names all give no bundle type.
TEST(PackageFormat, OnlyTheFiveKnownFormatsMap) {
  const std::pair<std::string_view, std::optional<std::string_view>> rows[] = {
      {"deb", "deb"},         {"rpm", "rpm"},        {"appimage", "appimage"}, {"msi", "msi"},
      {"nsis", "nsis"},       {"", std::nullopt},    {"zip", std::nullopt},    {"APPIMAGE", std::nullopt},
      {"deb ", std::nullopt}, {"app", std::nullopt},
  };
  for (const auto& [recorded, expected] : rows) EXPECT_EQ(bundleTypeOf(recorded), expected) << recorded;
}

TEST(PackageFormat, ShippedMarkerRecordsAppImage) {
  EXPECT_EQ(recordedPackageFormat(), "appimage");
  EXPECT_EQ(bundleType(), std::optional<std::string_view>("appimage"));
}

// The format lies in a field of 16 bytes right after the tag, filled up with NULs. Recording must
// replace it without changing the length of the image, as everything behind it has to stay at its
// offset.
TEST(PackageFormat, RecordingWritesTheFieldOrLeavesTheImage) {
  const std::string tag(packageFormatTag());
  // The length is given because a plain literal would end at its first NUL: 8 letters and 8 NULs
  // make the 16 bytes.
  const std::string marked = "head" + tag + std::string("appimage\0\0\0\0\0\0\0\0", 16) + "tail";
  struct Row {
    const char* name;
    std::string image;
    std::string format;
    std::string expected;  // the image afterwards, or empty when refused
  };
  // "deb" takes 3 bytes and 13 NULs clear the rest of "appimage". Sixteen letters fit with no NUL
  // behind them, so a reader has to stop at the end of the field. The refused rows are a format
  // that is empty, too long or holds a NUL, and an image whose marker is absent, doubled or cut
  // short.
  const Row rows[] = {
      {"deb", marked, "deb", "head" + tag + std::string("deb", 3) + std::string(13, '\0') + "tail"},
      {"sixteen bytes fill the field", marked, "abcdefghijklmnop", "head" + tag + "abcdefghijklmnoptail"},
      {"seventeen bytes do not fit", marked, "abcdefghijklmnopq", ""},
      {"empty format", marked, "", ""},
      {"NUL inside", marked, std::string("de\0b", 4), ""},
      {"no marker", "just bytes", "deb", ""},
      {"two markers", marked + marked, "deb", ""},
      {"marker cut short", "head" + tag + "app", "deb", ""},
  };
  for (const auto& row : rows) {
    std::string image = row.image;
    auto status = recordPackageFormat(image, row.format);
    EXPECT_EQ(status.ok(), !row.expected.empty()) << row.name;
    // A refusal must leave the image byte for byte as it was, so the original is expected in that
    // case.
    EXPECT_EQ(image, row.expected.empty() ? row.image : row.expected) << row.name;
  }
}

// Reads in binary mode, NUL bytes included. A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Prints this executable's recorded format when asked to by the test below,
// which runs a patched copy of the executable.
TEST(PackageFormat, Probe) {
  // An ordinary run has no such variable and skips; the parent test sets it for the child alone.
  if (g_getenv("TRELLUNE_PACKAGE_FORMAT_PROBE") == nullptr) GTEST_SKIP() << "run by PatchedExecutableReportsNewFormat";
  auto type = bundleType();
  std::printf("recorded=[%s] bundle_type=[%s]\n", recordedPackageFormat().c_str(),
              type ? std::string(*type).c_str() : "null");
}

// Patches a copy of the running test program and starts it, to show that the format is read from
// the bytes of the executable at run time and not fixed when it was compiled.
TEST(PackageFormat, PatchedExecutableReportsNewFormat) {
  std::string image = readFile("/proc/self/exe");
  const std::string tag(packageFormatTag());
  // The expected tag is written in two pieces, so that this line does not spell the whole tag,
  // which must occur just once in the executable.
  ASSERT_EQ(tag, std::string("TRELLUNE_") + "PKGFMT=");
  auto at = image.find(tag);
  ASSERT_NE(at, std::string::npos) << "the marker must survive linking";
  ASSERT_EQ(image.find(tag, at + 1), std::string::npos)
      << "the tag must occur once, or a packager may patch the wrong one";
  ASSERT_EQ(image.substr(at + tag.size(), 16), std::string("appimage\0\0\0\0\0\0\0\0", 16));

  g_autofree gchar* dir = g_dir_make_tmp("trellune-pkgfmt-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string copy = std::string(dir) + "/patched";
  // Starts from the unpatched image on each call, so one format leaves no trace in the next, and
  // writes over the same file.
  auto runPatched = [&](std::string_view format) {
    std::string patched = image;
    EXPECT_TRUE(recordPackageFormat(patched, format).ok());
    g_file_set_contents(copy.c_str(), patched.data(), static_cast<gssize>(patched.size()), nullptr);
    // The new file holds a program but is not executable until its mode says so.
    g_chmod(copy.c_str(), 0700);
    const gchar* argv[] = {copy.c_str(), "--gtest_filter=PackageFormat.Probe", nullptr};
    // Changes a copy of the environment, so this process does not see the variable itself.
    g_auto(GStrv) envp = g_environ_setenv(g_get_environ(), "TRELLUNE_PACKAGE_FORMAT_PROBE", "1", TRUE);
    g_autofree gchar* out = nullptr;
    gint status = -1;
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status,
                 nullptr);
    // The output stays null when the program could not be started; an empty text then fails the
    // searches below.
    return std::string(out ? out : "");
  };
  EXPECT_NE(runPatched("deb").find("recorded=[deb] bundle_type=[deb]"), std::string::npos);
  // Recording takes a format it does not know, as long as it fits the field; it is the mapping to
  // a bundle type that yields none.
  EXPECT_NE(runPatched("tarball").find("recorded=[tarball] bundle_type=[null]"), std::string::npos);
  g_remove(copy.c_str());
  // A directory can be removed only when empty, so the copy goes first.
  g_rmdir(dir);
}

}  // namespace
}  // namespace trellune
