// The engine's scratch copies go into the system's temporary folder, never
// the current one; what a killed run leaves there goes with the next run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/scratch_folder.h"
#include "support/run_program.h"
#include "../engine/game_folder.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::Text;
using test::WriteFile;

// The exit code that a run cut short by KOVRA_STOP_AFTER_WRITES is expected to end with.
constexpr int kStoppedExitCode = 86;

// Returns the top-level entries whose names begin with kScratchFolderStem (rfind at position 0 is
// a prefix test), in directory order; std::filesystem throws if the folder does not exist.
std::vector<std::string> ScratchNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    if (name.rfind(kScratchFolderStem, 0) == 0) names.push_back(name);
  }
  return names;
}

class ScratchFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work / "game");
    test::MakeGameFolder(work / "game", {{1, {{"a.txt", Text("aaa")}}}});
    // Compressed on the way in: prepared in a scratch copy.
    WriteFile(work / "new.txt", std::vector<uint8_t>(5000, 'n'));
    WriteFile(work / "install.txt", "mountfs game\r\n-a|1 new.txt|c, new.txt\r\n");
  }
  // env is taken by value, so the temporary-folder settings are added to a copy. Pointing every
  // name a platform may read at tmp keeps scratch copies apart from work, the current folder, so
  // the tests can check each place on its own.
  test::ProgramResult Kovra(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    // TMP and TEMP name the temporary folder on Windows.
    for (const char* name : {"TMPDIR=", "TMP=", "TEMP="}) env.push_back(name + tmp.Path());
    env.push_back("WINEPREFIX=" + work.Path());
    return test::RunKovra(work.Path(), args, env);
  }
  TempDir work, tmp;
};

TEST_F(ScratchFilesTest, AKilledRunsScratchFolderGoesWithTheNextRun) {
  auto stopped = Kovra({"install.txt"}, {"KOVRA_STOP_AFTER_WRITES=1"});
  ASSERT_EQ(stopped.exitCode, kStoppedExitCode) << stopped.out;
  const std::vector<std::string> left = ScratchNames(tmp.Path());
  // Exactly one scratch folder is left, holding what the stopped run prepared, and there is none
  // in the current folder.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FALSE(fs::is_empty(tmp / left[0]));
  EXPECT_TRUE(ScratchNames(work.Path()).empty());

  // This run only lists, yet it still removes the leftover scratch folder and reports it on the
  // console.
  auto next = Kovra({"-l", "game", "list.txt"});
  EXPECT_EQ(next.exitCode, 0) << next.out;
  EXPECT_NE(next.out.find("Removed the scratch folder of an ended run: " + tmp / left[0]), std::string::npos)
      << next.out;
  EXPECT_TRUE(ScratchNames(tmp.Path()).empty());
}

TEST_F(ScratchFilesTest, ACompletedRunLeavesNoScratchAnywhere) {
  auto run = Kovra({"install.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // a.txt and the added new.txt.
  EXPECT_EQ(test::ArchiveContents(work / "game/zdata_01.big").size(), 2u);
  EXPECT_TRUE(ScratchNames(tmp.Path()).empty());
  EXPECT_TRUE(ScratchNames(work.Path()).empty());
  EXPECT_EQ(run.out.find("Removed the scratch folder"), std::string::npos);
}

}  // namespace
}  // namespace kovra
