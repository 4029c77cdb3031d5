// The FAT's record width and its name hashes always agree: an existing FAT
// keeps its width whatever the game says, a new one takes the game's, and
// the repair rebuilds a FAT that is missing or cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "index/fat_file.h"
#include "index/fat_hash.h"
#include "support/run_program.h"
#include "../engine/game_folder.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ReadText;
using test::TempDir;
using test::Text;
using test::WriteFile;

// A fragment of the log warning about a FAT whose record width differs from the game's; whether it
// appears is compared with Case::warned.
constexpr const char* kWidthWarning = "-byte records where ";

class FatWidthTest : public ::testing::Test {
 protected:
  void MakeGame(const std::string& gameCode) {
    // The folder is removed and made again, so each case starts from a fresh game with slots 0 and
    // 1 and a FAT built for gameCode.
    fs::remove_all(work / "game");
    fs::create_directories(work / "game");
    test::MakeGameFolder(work / "game", {{0, {{"a.txt", Text("aaa")}}}, {1, {{"data/b.txt", Text("bbb")}}}},
                         gameCode);
  }
  test::ProgramResult Kovra(const std::vector<std::string>& args) {
    return test::RunKovra(work.Path(), args, {"WINEPREFIX=" + work.Path()});
  }
  int32_t RecordSize() {
    // The FAT is loaded with an empty game string and reports the width it finds in the file.
    TfifaFAT fat(work / "game/fifa.fat", "");
    fat.Load();
    return fat.RecordSize;
  }
  std::string Log() const { return ReadText(work / "kovra0.log"); }
  TempDir work;
};

TEST_F(FatWidthTest, AnExistingFatKeepsItsWidthAndItsHashesFollowIt) {
  struct Case {
    const char* what;
    const char* fatGame;  // the game the FAT was made for
    std::vector<std::string> args;
    bool warned;
  };
  WriteFile(work / "new.txt", Text("new"));
  const std::vector<Case> cases{
      {"wide FAT repaired as the narrow game", "fifa10", {"-fix", "game", "-gametype=fifa08demo"}, true},
      {"narrow FAT repaired as a wide game", "fifa08demo", {"-fix", "game", "-gametype=fifa10"}, true},
      {"wide FAT, wide game", "fifa10", {"-fix", "game", "-gametype=fifa09"}, false},
      {"narrow FAT, narrow game", "fifa08demo", {"-fix", "game", "-gametype=fifa08demo"}, false},
      {"an install into a wide FAT as the narrow game", "fifa10", {"-a", "game", "new.txt", "-gametype=fifa08demo"}, true},
      {"an install into a narrow FAT as a wide game", "fifa08demo", {"-a", "game", "new.txt", "-gametype=fifa10"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeGame(c.fatGame);
    // The expected width comes from the game the FAT was built for, never from the -gametype of
    // the run.
    const int32_t width = FatRecordSize(c.fatGame);
    auto run = Kovra(c.args);
    EXPECT_EQ(run.exitCode, 0) << Log();
    EXPECT_EQ(RecordSize(), width);
    // The hashes are checked with the FAT's game, so they must have followed the kept width.
    test::ExpectIndexesMatch(work / "game", true, c.fatGame);
    // The case table warns exactly where the FAT's game and -gametype differ in width.
    EXPECT_EQ(Log().find(kWidthWarning) != std::string::npos, c.warned) << Log();
  }
}

TEST_F(FatWidthTest, ANewFatTakesTheGamesWidth) {
  fs::create_directories(work / "mod");
  WriteFile(work / "mod/a.txt", Text("aaa"));
  for (const char* game : {"fifa08demo", "fifa10"}) {
    SCOPED_TRACE(game);
    fs::remove_all(work / "new");
    auto run = Kovra({"-createfs", "new", "mod/*.txt", std::string("-gametype=") + game});
    EXPECT_EQ(run.exitCode, 0) << Log();
    TfifaFAT fat(work / "new/fifa.fat", "");
    fat.Load();
    EXPECT_EQ(fat.RecordSize, FatRecordSize(game));
    test::ExpectIndexesMatch(work / "new", true, game);
  }
}

TEST_F(FatWidthTest, TheRepairRebuildsAMissingOrUnreadableFat) {
  struct Case {
    const char* what;
    std::vector<uint8_t> fat;  // empty: no FAT at all
    const char* warning;
  };
  const std::vector<Case> cases{
      {"missing", {}, "fifa.fat is missing: it is rebuilt from the archives in "},
      {"not a FAT", Text("this is not a FAT"), "fifa.fat cannot be read ("},
      {"cut after its names", {}, "fifa.fat cannot be read ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeGame("fifa10");
    std::vector<uint8_t> damaged = c.fat;
    if (std::string(c.what) == "cut after its names") {
      damaged = ReadBytes(work / "game/fifa.fat");
      // The third case keeps only the first 20 bytes of a valid FAT written for fifa10.
      damaged.resize(20);
    }
    fs::remove(work / "game/fifa.fat");
    // The FAT is always removed first and written back only when there are bytes to write, so the
    // missing case leaves none.
    if (!damaged.empty()) WriteFile(work / "game/fifa.fat", damaged);
    auto run = Kovra({"-fix", "game", "-gametype=fifa08demo"});
    EXPECT_EQ(run.exitCode, 0) << Log();
    EXPECT_NE(Log().find(c.warning), std::string::npos) << Log();
    // Made new: the game's width.
    EXPECT_EQ(RecordSize(), 12);
    test::ExpectIndexesMatch(work / "game", true, "fifa08demo");
  }
}

TEST_F(FatWidthTest, TheRepairNeedsAFatOrArchives) {
  fs::create_directories(work / "empty");
  WriteFile(work / "empty/readme.txt", Text("no game here"));
  // A folder with no FAT and no archives: exit 1, a message in the log, and no FAT created.
  auto run = Kovra({"-fix", "empty"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(Log().find("fifa.fat not found"), std::string::npos) << Log();
  EXPECT_FALSE(fs::exists(work / "empty/fifa.fat"));
}

}  // namespace
}  // namespace kovra
