#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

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

TEST(DownloadName, ProposesOnlyAPlainVisibleName) {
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
  };
  for (const auto& c : cases) EXPECT_EQ(proposedDownloadName(c.suggested), c.proposed) << c.what;
}

class DownloadFolder : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    oldMask_ = umask(022);
  }
  void TearDown() override {
    umask(oldMask_);
    TempFolder::TearDown();
  }

  // Written with execute bits, as a hostile writer might.
  static void writeExecutable(const std::string& file, std::string_view bytes, mode_t mode = 0755) {
    write(file, bytes);
    chmod(file.c_str(), mode);
  }
  static mode_t modeOf(const std::string& file) {
    struct stat info{};
    EXPECT_EQ(lstat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
  }

  mode_t oldMask_ = 0;
};

TEST_F(DownloadFolder, ThePartialFileLivesInAPrivateFolderUntilCommitted) {
  auto target = DownloadTarget::create(path("x.sh"));
  ASSERT_TRUE(target) << target.error();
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
  EXPECT_EQ(modeOf(path("x.sh")), 0644u) << "the umask's mode for a new file, without execute bits";
}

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

TEST_F(DownloadFolder, NothingIsLeftWhenTheDownloadEndsWithoutAFile) {
  {
    auto discarded = DownloadTarget::create(path("a.txt"));
    ASSERT_TRUE(discarded);
    write(discarded->writePath(), "partial");
    write(discarded->writePath() + ".engine-suffix", "partial");
    discarded->discard();
    EXPECT_TRUE(entries().empty()) << "discarded";

    auto dropped = DownloadTarget::create(path("b.txt"));
    ASSERT_TRUE(dropped);
    write(dropped->writePath(), "partial");
  }
  EXPECT_TRUE(entries().empty()) << "destroyed without a commit";

  auto missing = DownloadTarget::create(path("c.txt"));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->commit()) << "nothing was written";
  EXPECT_TRUE(entries().empty());

  fs::create_directory(dir_ / "taken");
  auto blocked = DownloadTarget::create(path("taken"));
  ASSERT_TRUE(blocked);
  write(blocked->writePath(), "data");
  auto status = blocked->commit();
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().find("cannot move the download to"), std::string::npos) << status.error();
  EXPECT_EQ(entries(), std::vector<std::string>{"taken"}) << "a folder at the chosen name stays, the data goes";
}

TEST_F(DownloadFolder, OnlyAFilePathInAnExistingFolderIsAccepted) {
  for (const std::string& chosen : {std::string(""), std::string("relative.txt"), path("dir/"), path("."),
                                    path(".."), path("missing/x.txt")})
    EXPECT_FALSE(DownloadTarget::create(chosen)) << chosen;
  EXPECT_TRUE(entries().empty());
}

TEST_F(DownloadFolder, ALongChosenNameStillGetsItsPrivateFolder) {
  const std::string name(255, 'n');
  auto target = DownloadTarget::create((dir_ / name).string());
  ASSERT_TRUE(target) << target.error();
  write(target->writePath(), "x");
  ASSERT_TRUE(target->commit());
  EXPECT_EQ(entries(), std::vector<std::string>{name});
}

}  // namespace
