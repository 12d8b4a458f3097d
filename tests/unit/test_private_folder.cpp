// The web data folder's privacy: the rule for each state of the folder, then
// the rule applied to a real file system under umask 022.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/private_folder.hpp"

using namespace trellune;
namespace fs = std::filesystem;

namespace {

// The rule takes the caller's id as an argument, so these two need only differ; no such accounts
// have to exist.
constexpr unsigned kMe = 1000;
constexpr unsigned kOther = 1001;

TEST(PrivateFolderRule, DecidesByKindOwnerAndMode) {
  struct Row {
    const char* name;
    FolderFacts facts;
    FolderStep step;
  };
  // Modes are octal. 02700 is 0700 plus the set-group-id bit, so the rule has to compare more than
  // the lower nine bits to tell it from a folder to keep.
  const Row rows[] = {
      {"missing: created", {FolderKind::Missing, 0, 0}, FolderStep::Create},
      {"ours at 0755 (an earlier version's): set to 0700", {FolderKind::Folder, kMe, 0755}, FolderStep::SetPrivate},
      {"ours at 0777: set to 0700", {FolderKind::Folder, kMe, 0777}, FolderStep::SetPrivate},
      {"ours with the set-group-id bit: set to 0700", {FolderKind::Folder, kMe, 02700}, FolderStep::SetPrivate},
      {"ours at 0700: kept", {FolderKind::Folder, kMe, 0700}, FolderStep::Keep},
      {"another account's, loose: left alone", {FolderKind::Folder, kOther, 0755}, FolderStep::LeaveAlone},
      {"another account's, private: left alone", {FolderKind::Folder, kOther, 0700}, FolderStep::LeaveAlone},
      {"a symbolic link: left alone", {FolderKind::SymbolicLink, kMe, 0777}, FolderStep::LeaveAlone},
      {"a plain file: left alone", {FolderKind::NotAFolder, kMe, 0644}, FolderStep::LeaveAlone},
  };
  for (const auto& row : rows) {
    const FolderDecision decision = privateFolderStep(row.facts, kMe);
    EXPECT_EQ(decision.step, row.step) << row.name;
    // A reason must be present exactly when the folder is left alone; comparing the two conditions
    // checks both directions at once.
    EXPECT_EQ(decision.step == FolderStep::LeaveAlone, !decision.reason.empty()) << row.name;
  }
}

class PrivateFolderOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's inside the buffer it is given, so the pattern is a writable string
    // and holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "private-folder-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The umask belongs to the whole process, so the old one is kept for TearDown to restore. With
    // 022, a directory requested at 0777 comes out as 0755.
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    fs::remove_all(dir_);
  }
  static unsigned modeOf(const fs::path& path) {
    struct stat info {};
    // lstat describes a link itself, not its target. The 07777 mask removes the file type and
    // keeps the set-id and sticky bits along with the permissions.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  fs::path dir_;
  mode_t oldMask_ = 0;
};

TEST_F(PrivateFolderOnDisk, CreatesTheFolderAndEveryMissingParentPrivate) {
  const fs::path folder = dir_ / ".local" / "share" / "fr.trellune.desktop";
  ASSERT_TRUE(makeFolderPrivate(folder.string()).ok());
  for (const fs::path& made : {dir_ / ".local", dir_ / ".local" / "share", folder})
    EXPECT_EQ(modeOf(made), 0700U) << made << " must be created private despite umask 022";
  EXPECT_EQ(modeOf(dir_), 0700U) << "an existing parent keeps its mode";
}

TEST_F(PrivateFolderOnDisk, TightensOurLooseFolderAndLeavesWhatIsInside) {
  const fs::path folder = dir_ / "data";
  fs::create_directories(folder / "storage");
  // Set explicitly, because the mode given at creation depends on the umask and a later change of
  // permissions does not.
  fs::permissions(folder, fs::perms(0755));
  fs::permissions(folder / "storage", fs::perms(0755));
  ASSERT_TRUE(makeFolderPrivate(folder.string()).ok());
  EXPECT_EQ(modeOf(folder), 0700U);
  EXPECT_EQ(modeOf(folder / "storage"), 0755U) << "inside a 0700 folder, nothing needs changing";
}

TEST_F(PrivateFolderOnDisk, NeverFollowsASymbolicLink) {
  const fs::path target = dir_ / "elsewhere";
  fs::create_directory(target);
  fs::permissions(target, fs::perms(0755));
  const fs::path link = dir_ / "data";
  fs::create_directory_symlink(target, link);
  auto status = makeFolderPrivate(link.string());
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().contains("symbolic link")) << status.error();
  EXPECT_EQ(modeOf(target), 0755U) << "the link's target must keep its mode";
}

TEST_F(PrivateFolderOnDisk, LeavesAnotherAccountsFolderAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another account needs root";
  // mkdtemp made the parent 0700 for root; it is opened so that uid 1234 can reach the folder
  // below it.
  fs::permissions(dir_, fs::perms(0755));
  const fs::path folder = dir_ / "data";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms(0755));
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  // As root every folder would be ours: look at it as the folder's stranger.
  ASSERT_EQ(::seteuid(1234), 0);
  auto status = makeFolderPrivate(folder.string());
  // Root is taken back before the result is checked, since a failed ASSERT returns at once and
  // would leave TearDown and later tests running as uid 1234. seteuid changes only the effective
  // id here, which keeps the way back open.
  ASSERT_EQ(::seteuid(0), 0);
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().contains("another account")) << status.error();
  EXPECT_EQ(modeOf(folder), 0755U);
}

}  // namespace
