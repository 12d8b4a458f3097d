/*
 * Follows a download from the name a site suggests to the notice the user reads at its end. The
 * suggested name is first reduced to a plain visible one; a DownloadTarget then receives the bytes
 * in a private folder beside the chosen path, and only `commit` puts the file under its final
 * name. Any other ending must leave the user's folder as it was. DownloadLine holds downloads that
 * wait for their turn and drops those whose document is no longer current. The file tests run in a
 * temporary folder under a fixed umask, which the expected modes depend on.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/download_line.hpp"
#include "storage/download_notice.hpp"
#include "storage/download_target.hpp"
#include "temp_folder.hpp"

using namespace trellune;
namespace fs = std::filesystem;

namespace {

struct NameCase {
  const char* what;
  std::string suggested;
  std::string proposed;
};

// The limit is 255 bytes, not characters. With ".txt" kept, 251 letters remain; the two-byte "é"
// at offset 254 would be split by the limit, so the cut falls before it, at 254. An unwanted
// character becomes one underscore however many bytes it has, while invalid bytes get one each:
// 0xFF 0xFE gives two. Some literals are written in two pieces because a hex escape would
// otherwise swallow a following "b" or "f" as another digit.
TEST(DownloadName, ProposesOnlyAPlainVisibleName) {
  // One case a line; the formatter would put each piece of a cut literal on a line of its own.
  // clang-format off
  const std::vector<NameCase> cases = {
      {"a plain name stays", "report.pdf", "report.pdf"},
      {"letters outside ASCII stay", "été 日本.txt", "été 日本.txt"},
      {"parent folders go", "../../x.sh", "x.sh"},
      {"a relative folder goes", "a/b.desktop", "b.desktop"},
      {"an absolute path goes", "/home/user/.bashrc", "bashrc"},
      {"backslash folders go", "C:\\Users\\x\\evil.exe", "evil.exe"},
      {"a leading dot would hide it", ".profile", "profile"},
      {"leading dots and spaces go", " . ..x", "x"},
      {"surrounding spaces go", "  name.txt  ", "name.txt"},
      {"control characters are replaced", "a\x01" "b\nc\x7f.txt", "a_b_c_.txt"},
      {"a C1 control is replaced", "a\xc2\x85" "b", "a_b"},
      {"a right-to-left override is replaced", "invoice\xe2\x80\xae" "fdp.sh", "invoice_fdp.sh"},
      {"an isolate is replaced", "x\xe2\x81\xa6y", "x_y"},
      {"bytes that are not UTF-8 are replaced", "\xff\xfe" "abc", "__abc"},
      {"a cut sequence is replaced", "abc\xe6\x97", "abc__"},
      {"an empty name falls back", "", "download"},
      {"only a folder falls back", "dir/", "download"},
      {"only dots fall back", "..", "download"},
      {"a long name keeps its extension", std::string(300, 'a') + ".txt", std::string(251, 'a') + ".txt"},
      {"a long name is cut on a character", std::string(400, 'a').replace(254, 2, "\xc3\xa9"),
       std::string(254, 'a')},
      {"a long name without extension is cut", std::string(256, 'b'), std::string(255, 'b')},
      {"a cut that ends on a space loses the space", std::string(254, 'y') + " ." + std::string(30, 'z'),
       std::string(254, 'y')},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(proposedDownloadName(c.suggested), c.proposed) << c.what;
}

// Sets the umask to 022 for each test, so the expected modes do not depend on the environment the
// tests were started in. The umask belongs to the whole process and therefore has to be put back.
class DownloadFolder : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    oldMask_ = umask(022);
  }
  // `oldMask_` holds the mask from before SetUp, so this also undoes a mask that a test set for
  // itself.
  void TearDown() override {
    umask(oldMask_);
    TempFolder::TearDown();
  }

  // Written with execute bits, as a hostile writer might.
  static void writeExecutable(const std::string& file, std::string_view bytes, mode_t mode = 0755) {
    write(file, bytes);
    // A separate chmod, because the umask would take bits away from a mode given at creation but
    // does not apply here: 0777 stays 0777 even under 077.
    chmod(file.c_str(), mode);
  }
  // Returns the permission bits with setuid, setgid and sticky, without the file type. lstat does
  // not follow a symbolic link, so a link in place of the file would show its own mode. If it
  // fails, the test is marked failed and the result is 0.
  static mode_t modeOf(const std::string& file) {
    struct stat info {};
    EXPECT_EQ(lstat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
  }

  mode_t oldMask_ = 0;
};

TEST_F(DownloadFolder, ThePartialFileLivesInAPrivateFolderUntilCommitted) {
  auto target = DownloadTarget::create(path("x.sh"));
  ASSERT_TRUE(target) << target.error();
  // The engine is given a path inside this folder; the folder itself, with mode 0700, keeps other
  // users away from the unfinished file.
  const fs::path part = fs::path(target->writePath()).parent_path();
  EXPECT_EQ(part.parent_path(), dir_);
  EXPECT_EQ(modeOf(part.string()), 0700u);
  EXPECT_TRUE(part.filename().string().starts_with("x.sh.")) << part;
  EXPECT_TRUE(part.filename().string().ends_with(".part")) << part;

  writeExecutable(target->writePath(), "#!/bin/sh\n");
  EXPECT_EQ(entries(), std::vector<std::string>{part.filename().string()}) << "the chosen name stays free";

  ASSERT_TRUE(target->commit());
  EXPECT_EQ(entries(), std::vector<std::string>{"x.sh"});
  EXPECT_EQ(read(path("x.sh")), "#!/bin/sh\n");
  // 0666 without the bits of 022 is 0644. The 0755 that the writer had set does not survive the
  // commit.
  EXPECT_EQ(modeOf(path("x.sh")), 0644u) << "the umask's mode for a new file, without execute bits";
}

// The same rule with a stricter mask: 0666 without 077 is 0600, although the file was written with
// 0777.
TEST_F(DownloadFolder, TheFinalModeFollowsTheUmask) {
  umask(077);
  auto target = DownloadTarget::create(path("private.bin"));
  ASSERT_TRUE(target) << target.error();
  writeExecutable(target->writePath(), "x", 0777);
  ASSERT_TRUE(target->commit());
  EXPECT_EQ(modeOf(path("private.bin")), 0600u);
}

TEST_F(DownloadFolder, CommitReplacesTheFileTheUserChose) {
  write(path("old.txt"), "old");
  auto target = DownloadTarget::create(path("old.txt"));
  ASSERT_TRUE(target) << target.error();
  write(target->writePath(), "new");
  ASSERT_TRUE(target->commit());
  EXPECT_EQ(read(path("old.txt")), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"old.txt"});
}

// Four endings without a file: an explicit discard, destruction, a commit with nothing written,
// and a commit that cannot move the file into place.
TEST_F(DownloadFolder, NothingIsLeftWhenTheDownloadEndsWithoutAFile) {
  {
    auto discarded = DownloadTarget::create(path("a.txt"));
    ASSERT_TRUE(discarded);
    write(discarded->writePath(), "partial");
    // A second file next to the expected one: deleting only `writePath()` would leave it behind
    // and keep the private folder from being removed.
    write(discarded->writePath() + ".engine-suffix", "partial");
    discarded->discard();
    EXPECT_TRUE(entries().empty()) << "discarded";

    auto dropped = DownloadTarget::create(path("b.txt"));
    ASSERT_TRUE(dropped);
    write(dropped->writePath(), "partial");
  }
  // Both targets are destroyed by now, the first of them after its `discard`, so cleaning up a
  // second time must do no harm.
  EXPECT_TRUE(entries().empty()) << "destroyed without a commit";

  auto missing = DownloadTarget::create(path("c.txt"));
  ASSERT_TRUE(missing);
  // The target still exists at the next check, so the failed commit itself has to remove the
  // private folder.
  EXPECT_FALSE(missing->commit()) << "nothing was written";
  EXPECT_TRUE(entries().empty());

  // A file cannot be renamed over a folder. `create` accepts the path all the same, so the
  // conflict appears only at the commit.
  fs::create_directory(dir_ / "taken");
  auto blocked = DownloadTarget::create(path("taken"));
  ASSERT_TRUE(blocked);
  write(blocked->writePath(), "data");
  auto status = blocked->commit();
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().contains("cannot move the download to")) << status.error();
  EXPECT_EQ(entries(), std::vector<std::string>{"taken"}) << "a folder at the chosen name stays, the data goes";
}

// The refused paths are, in order: empty, relative, ending in a slash, the folder itself, its
// parent, and one whose folder does not exist. A refusal must not leave a private folder behind
// either.
TEST_F(DownloadFolder, OnlyAFilePathInAnExistingFolderIsAccepted) {
  for (const std::string& chosen :
       {std::string(""), std::string("relative.txt"), path("dir/"), path("."), path(".."), path("missing/x.txt")})
    EXPECT_FALSE(DownloadTarget::create(chosen)) << chosen;
  EXPECT_TRUE(entries().empty());
}

// 255 bytes is the usual limit for one name on Linux file systems, so the full name plus a suffix
// ending in ".part" would not fit. The private folder has to shorten it, while the committed file
// keeps all 255.
TEST_F(DownloadFolder, ALongChosenNameStillGetsItsPrivateFolder) {
  const std::string name(255, 'n');
  auto target = DownloadTarget::create((dir_ / name).string());
  ASSERT_TRUE(target) << target.error();
  write(target->writePath(), "x");
  ASSERT_TRUE(target->commit());
  EXPECT_EQ(entries(), std::vector<std::string>{name});
}

}  // namespace

namespace {

TEST(DownloadNotice, NamesTheFileAndTheFolderInPlainWords) {
  struct Case {
    const char* what;
    UserNotice notice;
    UserNotice expected;
  };
  const std::vector<Case> cases = {
      {"saved",
       downloadSavedNotice("/home/me/Downloads/report.pdf"),
       {"Download finished", "report.pdf was saved in /home/me/Downloads."}},
      {"no space",
       downloadFailedNotice("/mnt/usb/a.iso", DownloadProblem::NoSpace),
       {"Download failed", "a.iso could not be saved in /mnt/usb: the disk is full."}},
      {"read-only",
       downloadFailedNotice("/media/cd/a.txt", DownloadProblem::ReadOnly),
       {"Download failed", "a.txt could not be saved in /media/cd: the folder cannot be written to."}},
      {"network",
       downloadFailedNotice("/tmp/a.txt", DownloadProblem::Network),
       {"Download failed", "a.txt could not be saved in /tmp: the connection was lost."}},
      {"other",
       downloadFailedNotice("/tmp/a.txt", DownloadProblem::WriteFailed),
       {"Download failed", "a.txt could not be saved in /tmp: the file could not be written."}},
      {"a file at the root", downloadSavedNotice("/a.txt"), {"Download finished", "a.txt was saved in /."}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.notice.title, c.expected.title) << c.what;
    EXPECT_EQ(c.notice.body, c.expected.body) << c.what;
  }
}

TEST(DownloadNotice, ANameThatIsNotUtf8StillMakesAUtf8Notice) {
  // A notification travels as D-Bus strings, which must be UTF-8.
  for (const auto& notice : {downloadSavedNotice("/tmp/\xff\xfe/x\xe9.txt"),
                             downloadFailedNotice("/tmp/\xff\xfe/x\xe9.txt", DownloadProblem::NoSpace)}) {
    // The length -1 makes GLib read up to the terminating NUL. Folder and file name both hold
    // invalid bytes, so both have to be repaired, and the next check wants the readable part of
    // the name kept.
    EXPECT_TRUE(g_utf8_validate(notice.body.c_str(), -1, nullptr)) << notice.body;
    EXPECT_NE(notice.body.find(".txt"), std::string::npos) << notice.body;
  }
}

// WriteFailed is also the answer when the folder shows no cause, as the second check has it: the
// folder is writable and has room.
TEST_F(DownloadFolder, AFolderThatIsGoneIsAPlainWriteFailure) {
  EXPECT_EQ(diagnoseDownloadFolder(path("missing")), DownloadProblem::WriteFailed);
  EXPECT_EQ(diagnoseDownloadFolder(path(".")), DownloadProblem::WriteFailed) << "a writable folder with room";
}

// An entry is the download's id, its web view's label and the document that started it. `next`
// takes entries from the front, reports the ids of outdated ones through `dropped`, and returns
// the first that is still current.
TEST(DownloadLine, WaitsInOrderBoundedAndDropsWhatIsNoLongerCurrent) {
  DownloadLine line(3);
  EXPECT_TRUE(line.push({1, "main", 4}));
  EXPECT_TRUE(line.push({2, "main", 5}));
  EXPECT_TRUE(line.push({3, "", 0}));
  EXPECT_FALSE(line.push({4, "main", 5})) << "the fourth finds the line full";
  EXPECT_EQ(line.size(), 3u);

  std::map<std::string, std::uint64_t> documents{{"main", 5}};
  // Reads the map by reference, so later changes to `documents` count in the next call.
  auto current = [&](const std::string& webview) -> std::optional<std::uint64_t> {
    auto it = documents.find(webview);
    return it == documents.end() ? std::nullopt : std::optional(it->second);
  };
  std::vector<std::uint64_t> dropped;
  // Download 1 belongs to document 4 while "main" is at 5, so it is dropped and download 2 is
  // returned.
  auto next = line.next(current, dropped);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->id, 2u) << "the first one's document went";
  EXPECT_EQ(dropped, std::vector<std::uint64_t>{1});

  documents.clear();  // the web view is gone; a download without one still gets its turn
  dropped.clear();
  next = line.next(current, dropped);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->id, 3u);
  EXPECT_FALSE(line.next(current, dropped));
  EXPECT_TRUE(dropped.empty());

  EXPECT_TRUE(line.push({5, "main", 1}));
  EXPECT_TRUE(line.push({6, "", 0}));
  // With `documents` empty, download 5 would be dropped and reported by `next`. `dropped` stays
  // empty below, which shows that `remove` had already taken it out.
  line.remove(5);  // it ended on its own while it waited
  next = line.next(current, dropped);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->id, 6u);
  EXPECT_TRUE(dropped.empty());
}

// The page's own origin is not named. The port is part of the comparison, so the same host on 8443
// counts as another origin.
TEST(DownloadNotice, TheSaveDialogsTitleNamesAnotherOrigin) {
  struct Case {
    const char* file;
    const char* page;
    const char* title;
  };
  const Case cases[] = {
      {"https://trellune.webapps.example", "https://trellune.webapps.example", "Save File"},
      {"https://other.webapps.example", "https://trellune.webapps.example",
       "Save File from https://other.webapps.example"},
      {"https://trellune.webapps.example:8443", "https://trellune.webapps.example",
       "Save File from https://trellune.webapps.example:8443"},
      {"null", "https://trellune.webapps.example", "Save File"},  // a data: address names no site
      {"", "https://trellune.webapps.example", "Save File"},
  };
  for (const auto& c : cases) EXPECT_EQ(saveDialogTitle(c.file, c.page), c.title) << c.file;
}

}  // namespace
