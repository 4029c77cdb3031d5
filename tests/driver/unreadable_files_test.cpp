// Files that are there but cannot be used: an archive the run has tasks for
// abandons the run, one it has no task for is only a warning, and a new
// archive in a folder that is not there names the folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"
#include "folder_snapshot.h"
#include "../engine/game_folder.h"

namespace kovra::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each test gets a fresh work folder from SetUp: a game folder whose archive 1 holds a1.txt and
// archive 2 holds b1.txt, two loose archives (good.big with g1.txt, bad.big with x1.txt), and mod
// sources for g1.txt and new.txt.
class UnreadableFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(work / "game");
    std::filesystem::create_directories(work / "loose");
    std::filesystem::create_directories(work / "mod");
    MakeGameFolder(work / "game", {{1, {{"a1.txt", Bytes(300, 1)}}}, {2, {{"b1.txt", Bytes(400, 2)}}}});
    MakeArchive(work / "loose/good.big", {{"g1.txt", Bytes(500, 3)}});
    MakeArchive(work / "loose/bad.big", {{"x1.txt", Bytes(600, 4)}});
    WriteFile(work / "mod/g1.txt", Bytes(700, 5));
    WriteFile(work / "mod/new.txt", Bytes(800, 6));
  }
  ProgramResult Kovra(const std::vector<std::string>& args) {
    // Setting WINEPREFIX to the work folder ties the program's environment to this test's own
    // folder.
    return RunKovra(work.Path(), args, {"WINEPREFIX=" + work.Path()});
  }
  // Makes the archive's first bytes garbage: it is there, and unreadable.
  void Damage(const std::string& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    // The archives made in SetUp hold hundreds of bytes of data, so the first 16 bytes always
    // exist to overwrite.
    std::fill(bytes.begin(), bytes.begin() + 16, uint8_t{0xEE});
    WriteFile(path, bytes);
  }
  TempDir work;
};

TEST_F(UnreadableFilesTest, AnArchiveThatCannotBeOpenedEndsTheRunOnlyWhenTheRunNeedsIt) {
  struct Case {
    const char* name;
    const char* damaged;
    std::string script;
    int exitCode;
    std::string message;
  };
  // A damaged archive that is mounted but targeted by no task must give exit code 0 and a WARNING;
  // one that a task needs must give exit code 1 and a FATAL naming the task.
  const std::vector<Case> cases = {
      {"loose archive without a task", "loose/bad.big",
       "mountbig loose\\good.big, G\nmountbig loose\\bad.big, B\n-r g1.txt, mod\\g1.txt, G\n", 0,
       "WARNING Error opening " + work / "loose/bad.big: "},
      {"loose archive with a task", "loose/bad.big",
       "mountbig loose\\good.big, G\nmountbig loose\\bad.big, B\n-r g1.txt, mod\\g1.txt, G\n"
       "-a new.txt, mod\\new.txt, B\n",
       1, "FATAL Error adding 'new.txt': Error opening " + work / "loose/bad.big: "},
      {"game archive with a task", "game/zdata_01.big", "mountfs game\n-r a1.txt, mod\\g1.txt\n", 1,
       "FATAL Error replacing a1.txt: zdata_01.big could not be opened ("},
      // The new file would go into the last archive: never into a new one instead.
      {"last game archive with a new file", "game/zdata_02.big", "mountfs game\n-a new.txt, mod\\new.txt\n", 1,
       "FATAL Error adding new.txt: zdata_02.big could not be opened ("},
      {"game archive without a task", "game/zdata_01.big", "mountfs game\n-a new.txt, mod\\new.txt\n", 0,
       "WARNING Error opening zdata_01.big: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The undamaged snapshots are taken first so that every case can start from the same folder
    // again after its own damage.
    const Snapshot game = Take(work / "game"), loose = Take(work / "loose");
    Damage(work / c.damaged);
    // A run that fails must leave the folder exactly as damaged, so these snapshots are compared
    // after the run rather than the originals.
    const Snapshot damagedGame = Take(work / "game"), damagedLoose = Take(work / "loose");
    WriteFile(work / "s.txt", c.script);
    auto run = Kovra({"s.txt"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_THAT(run.out, HasSubstr(c.message));
    if (c.exitCode == 1) {
      EXPECT_EQ(Take(work / "game"), damagedGame);
      EXPECT_EQ(Take(work / "loose"), damagedLoose);
    } else {
      // A successful run writes g1.txt into good.big or new.txt into a game archive, so at least
      // one folder must differ from its damaged state.
      EXPECT_TRUE(Take(work / "game") != damagedGame || Take(work / "loose") != damagedLoose);
    }
    // No output may name zdata_03.big: a new file is never moved into a newly made archive.
    EXPECT_THAT(run.out, Not(HasSubstr(ZdataName(3))));
    Restore(work / "game", game);
    Restore(work / "loose", loose);
  }
}

TEST_F(UnreadableFilesTest, ANewArchiveInAFolderThatIsNotThereNamesTheFolder) {
  const std::string missing = work / "nowhere/";
  // The same failure is checked through the -createbig command and through a createbig line in a
  // script.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-createbig", missing + "n.big", work / "mod"},
        std::vector<std::string>{"s.txt"}}) {
    // The script is rewritten on every pass, but only the second argument list reads it.
    WriteFile(work / "s.txt", "createbig " + missing + "n.big, N\n-a new.txt, mod\\new.txt, N\n");
    auto run = Kovra(args);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_THAT(run.out, HasSubstr("the folder " + missing + " does not exist")) << args[0];
    // The output must not name the journal file, and the missing folder must not be created.
    EXPECT_THAT(run.out, Not(HasSubstr("~kovra-journal"))) << args[0];
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
}

}  // namespace
}  // namespace kovra::test
