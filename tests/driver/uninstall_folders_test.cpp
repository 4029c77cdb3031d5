// Taking out a run that changed a game folder and loose archives in another
// folder: out of both in one unit, cascading across them, and the archive it
// created removed when nothing of a run that stays was ever in it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"
#include "folder_snapshot.h"
#include "../engine/game_folder.h"

namespace kovra {
namespace {

using test::Bytes;
using test::ReadText;
using test::Take;
using test::TempDir;
using test::WriteFile;
using ::testing::HasSubstr;

class UninstallFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(work / "game");
    std::filesystem::create_directories(work / "loose");
    test::MakeGameFolder(work / "game", {{1, {{"a1.txt", Bytes(3000, 1)}, {"a2.txt", Bytes(2000, 2)}}}});
    test::MakeArchive(work / "loose/x.big", {{"l1.txt", Bytes(1500, 3)}});
    for (uint8_t seed : {11, 12, 13, 14, 15}) WriteFile(work / ("m" + std::to_string(seed)), Bytes(800 + seed, seed));
    // Run 1 changes both folders and creates y.big beside x.big.
    WriteFile(work / "both.txt", "mountfs game\r\nmountbig loose\\x.big, x\r\ncreatebig loose\\y.big, y\r\n"
                                 "-r a1.txt, m11\r\n-r l1.txt, m12, x\r\n-a n1.txt, m13, y\r\n");
  }

  test::ProgramResult Kovra(std::vector<std::string> args) {
    return test::RunKovra(work.Path(), args, {"WINEPREFIX=" + work.Path()});
  }
  std::string Log() const { return ReadText(work / "kovra0.log"); }
  test::Snapshot Both() const {
    test::Snapshot both;
    for (const char* folder : {"game", "loose"}) {
      for (auto& [name, bytes] : Take(work / folder)) both[std::string(folder) + "/" + name] = std::move(bytes);
    }
    return both;
  }

  TempDir work;
};

struct Case {
  const char* name;
  std::vector<std::vector<std::string>> later;  // runs after run 1
  std::vector<std::string> uninstall;           // after "-uninstall"
  int exitCode;
  const char* said;
  bool yKept;                                   // y.big stays after the uninstall
};

TEST_F(UninstallFoldersTest, ARunComesOutOfEveryFolderItChanged) {
  const std::vector<Case> cases = {
      {"named by the game folder", {}, {"game", "1"}, 0, "Uninstalling run 1 (", false},
      {"named by the loose archive", {}, {"loose/x.big", "1"}, 0, "Removing ", false},
      {"a later run added to the archive it created", {{"-a", "loose/y.big", "m14"}}, {"game", "1"}, 0,
       "Uninstalling run 1 (", true},
      // Run 2 changed only the loose folder: found there, it refuses or cascades.
      {"overridden in the other folder", {{"-r", "loose/x.big", "l1.txt"}}, {"game", "1"}, 1, "changed it since run 1", true},
      {"cascaded in the other folder", {{"-r", "loose/x.big", "l1.txt"}}, {"game", "1", "-cascade"}, 0,
       "Also taking out, as they changed entries since: run 2", false},
      {"preview", {}, {"game", "1", "-preview"}, 0, "Would remove ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(work / "game");
    std::filesystem::remove_all(work / "loose");
    SetUp();
    const auto game = test::ArchiveContents(work / "game/zdata_01.big");
    const auto x = test::ArchiveContents(work / "loose/x.big");
    ASSERT_EQ(Kovra({"both.txt"}).exitCode, 0) << Log();
    for (const auto& run : c.later) {
      if (run[0] == "-r") WriteFile(work / run[2], Bytes(900, 77));
      ASSERT_EQ(Kovra(run).exitCode, 0) << Log();
    }
    const test::Snapshot before = Both();
    std::vector<std::string> args{"-uninstall"};
    args.insert(args.end(), c.uninstall.begin(), c.uninstall.end());
    const auto result = Kovra(args);
    ASSERT_EQ(result.exitCode, c.exitCode) << result.out << Log();
    EXPECT_THAT(result.out + Log(), HasSubstr(c.said));
    EXPECT_EQ(std::filesystem::exists(work / "loose/y.big"), c.yKept);
    if (c.exitCode != 0 || c.uninstall.back() == "-preview") {
      EXPECT_EQ(test::Differences(Both(), before), "") << "nothing may change";
      continue;
    }
    test::ExpectIndexesMatch(work / "game");
    EXPECT_EQ(test::ArchiveContents(work / "game/zdata_01.big"), game);
    EXPECT_EQ(test::ArchiveContents(work / "loose/x.big"), x);
    if (c.yKept) {
      EXPECT_EQ(test::ArchiveContents(work / "loose/y.big").size(), 1u);
    } else {
      EXPECT_THAT(Kovra({"-history", "loose"}).out, HasSubstr("removed: y.big"));
    }
    // One -undo takes the uninstall back from both folders.
    ASSERT_EQ(Kovra({"-undo", "loose/"}).exitCode, 0) << Log();
    EXPECT_EQ(test::Differences(Both(), before), "");
  }
}

// A record kept before records named their folders: the run comes out of
// the folder named only, and the run says so (exit code 2).
TEST_F(UninstallFoldersTest, ARecordWithoutItsFoldersIsTakenOutOfTheFolderNamed) {
  ASSERT_EQ(Kovra({"both.txt"}).exitCode, 0) << Log();
  const auto game = test::ArchiveContents(work / "game/zdata_01.big");
  ASSERT_TRUE(std::filesystem::remove(work / "game/~kovra-history/1/folders"));
  const test::Snapshot loose = Take(work / "loose");
  ASSERT_EQ(Kovra({"-uninstall", "game", "1"}).exitCode, 2) << Log();
  EXPECT_THAT(Log(), HasSubstr(" does not name (it was kept by an earlier version): it is taken out of "));
  EXPECT_NE(test::ArchiveContents(work / "game/zdata_01.big"), game);
  EXPECT_EQ(test::Differences(Take(work / "loose"), loose), "");
}

}  // namespace
}  // namespace kovra
