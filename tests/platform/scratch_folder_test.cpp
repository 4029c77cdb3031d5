// Scratch folders live in the temporary folder, are held while in use, and
// a later run removes those whose run has ended and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/scratch_folder.h"
#include "support/temp_dir.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// Uses symlink_status so that a link counts as present even when its target is gone, and so that
// no link is followed.
bool Exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

TEST(ScratchFolderTest, IsPrivateToTheRunAndGoesWithIt) {
  TempDir parent;
  std::string path;
  {
    ScratchFolder folder(parent.Path());
    path = folder.Path();
    // An rfind from 0 is a starts-with test: the path must begin with the parent folder followed
    // by the scratch stem.
    EXPECT_EQ(path.rfind(parent.Folder() + kScratchFolderStem, 0), 0u) << path;
    EXPECT_TRUE(fs::is_directory(path));
    // Path() ends in a separator, so appending kScratchLockName names the lock file inside the
    // folder.
    EXPECT_TRUE(fs::is_regular_file(path + kScratchLockName));
    // Held while it lives, even against this process.
    EXPECT_TRUE(RemoveEndedScratchFolders(parent.Path()).empty());
    EXPECT_TRUE(fs::is_directory(path));
  }
  // With only its lock inside, the folder is gone once the ScratchFolder is destroyed.
  EXPECT_FALSE(Exists(path));
  // Construction throws when the parent folder does not exist.
  EXPECT_THROW(ScratchFolder(parent / "no/such/folder"), Error);
}

TEST(ScratchFolderTest, FilesLeftBehindWaitForTheNextRun) {
  TempDir parent;
  std::string path;
  {
    ScratchFolder folder(parent.Path());
    path = folder.Path();
    // A file other than the lock keeps the folder in place after destruction.
    WriteFile(path + "~fsc0_1", "left behind");
  }
  ASSERT_TRUE(fs::is_directory(path));
  // The next scan removes the ended run's folder and reports its path, trailing separator
  // included.
  EXPECT_EQ(RemoveEndedScratchFolders(parent.Path()), std::vector<std::string>{path});
  EXPECT_FALSE(Exists(path));
}

TEST(ScratchFolderTest, OnlyFoldersOfEndedRunsAreRemoved) {
  TempDir parent;
  const std::string p = parent.Folder();
  struct Case {
    const char* what;
    std::string name;
    bool removed;
  };
  // The run that still holds its folder.
  auto live = std::make_unique<ScratchFolder>(parent.Path());
  WriteFile(live->Path() + "~fsh1_0", "in use");
  // Because Path() ends in a separator, parent_path is the folder itself and filename is its name.
  const std::string liveName = fs::path(live->Path()).parent_path().filename().string();
  const std::vector<Case> cases{
      {"a run that ended, with its files", "~kovra_ended1", true},
      {"a run that ended before it made its lock", "~kovra_nolock", true},
      {"a run still going", liveName, false},
      {"a file of such a name", "~kovra_file", false},
      {"a folder of another name", "kovra_other", false},
  };
  fs::create_directories(p + "~kovra_ended1");
  WriteFile(p + "~kovra_ended1/" + kScratchLockName, "");
  WriteFile(p + "~kovra_ended1/~bc0_0", "data");
  fs::create_directories(p + "~kovra_nolock");
  WriteFile(p + "~kovra_nolock/~fsc2_0", "data");
  WriteFile(p + "~kovra_file", "not a folder");
  fs::create_directories(p + "kovra_other");
  WriteFile(p + "kovra_other/" + kScratchLockName, "");

  const std::vector<std::string> removed = RemoveEndedScratchFolders(parent.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Exists(p + c.name), !c.removed);
    // Reported paths end in a separator, taken here from the last character of p.
    const bool reported = std::find(removed.begin(), removed.end(), p + c.name + p.back()) != removed.end();
    EXPECT_EQ(reported, c.removed);
  }
  // The live run's own file survives the scan.
  EXPECT_TRUE(fs::is_regular_file(live->Path() + "~fsh1_0"));
  live.reset();
  // After reset, the live run's lock file is gone.
  EXPECT_FALSE(Exists(p + liveName + "/" + kScratchLockName));
}

#ifndef _WIN32
TEST(ScratchFolderTest, ALinkOfAScratchNameIsNeitherFollowedNorRemoved) {
  TempDir parent, elsewhere;
  WriteFile(elsewhere / "precious", "keep");
  // A link whose name looks like a scratch folder's, pointing at another folder.
  fs::create_symlink(elsewhere.Path(), parent / "~kovra_link");
  EXPECT_TRUE(RemoveEndedScratchFolders(parent.Path()).empty());
  EXPECT_TRUE(fs::is_symlink(parent / "~kovra_link"));
  EXPECT_TRUE(fs::is_regular_file(elsewhere / "precious"));
  // Nothing was written through the link.
  EXPECT_FALSE(Exists(elsewhere / kScratchLockName));
}

TEST(ScratchFolderTest, TheTemporaryFolderIsTmpdir) {
  TempDir tmp;
  const char* before = std::getenv("TMPDIR");
  // Saves the old value so it can be restored, which keeps later tests seeing TMPDIR as it was.
  const std::string saved = before ? before : "";
  ::setenv("TMPDIR", tmp.Path().c_str(), 1);
  // TemporaryFolder follows TMPDIR.
  EXPECT_EQ(TemporaryFolder(), tmp.Folder());
  {
    ScratchFolder folder;
    EXPECT_EQ(folder.Path().rfind(tmp.Folder() + kScratchFolderStem, 0), 0u) << folder.Path();
  }
  if (before) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
}
#endif

}  // namespace
}  // namespace kovra
