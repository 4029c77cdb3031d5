// Mod scripts run through the program on game folders the tests build:
// what the script recorded reaches the game, and the indexes match after.
#include <gtest/gtest.h>

#include "codec/refpack.h"
#include "support/run_program.h"
#include "../engine/game_folder.h"
#include "platform/system_text.h"

namespace kovra {
namespace {

using test::ArchiveContents;
using test::ExpectIndexesMatch;
using test::ReadBytes;
using test::ReadText;
using test::RunKovra;
using test::TempDir;
using test::Text;
using test::WriteFile;

// Each test gets three fresh temporary folders: dir holds the script and the log, game holds the
// game folder built in SetUp, and mod holds the files the scripts install or replace with.
class EngineRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Slot 1 starts with data/a.txt and data/b.txt and slot 2 with c.txt; slot 4 is never built
    // here, so any slot-4 archive a test reads was made by the run itself.
    test::MakeGameFolder(game.Path(), {{1, {{"data/a.txt", Text("old a")}, {"data/b.txt", Text("bee")}}},
                                       {2, {{"c.txt", Text("cee")}}}});
    WriteFile(mod / "a.txt", Text("new a"));
    // big.txt (4000 bytes) and setplays.big (3000 bytes) are long runs of one byte; the tests read
    // them back from archives where they are stored compressed.
    WriteFile(mod / "big.txt", std::vector<uint8_t>(4000, 'b'));
    WriteFile(mod / "setplays.big", std::vector<uint8_t>(3000, 's'));
  }
  test::ProgramResult Run(const std::string& script) {
    // The script is always written as mod.txt in dir and the program runs with dir as its working
    // folder, so the log kovra0.log lands in dir where Log reads it.
    WriteFile(dir / "mod.txt", script);
    return RunKovra(dir.Path(), {"mod.txt"}, {"WINEPREFIX=" + dir.Path()});
  }
  std::string Log() const { return ReadText(dir / "kovra0.log"); }
  std::string Zdata(size_t slot) const { return game / test::ZdataName(slot); }

  TempDir dir, game, mod;
};

TEST_F(EngineRunTest, AScriptInstallsAModAndTheIndexesFollow) {
  std::filesystem::create_directories(dir / "out");
  // One script covers each form: a [slash] name replaced from an upper-case backslash path, |c to
  // store compressed, |4 to pick slot 4, -ar on a name in slot 2, a wildcard extraction into out/
  // and a deletion.
  auto result = Run("mountfs " + game.Path() + "\n"
                    "-r data[slash]a.txt, " + mod.Path() + "\\A.TXT\n"  // a Windows-style path
                    "-a data/big.txt|c, " + mod / "big.txt" + "\n"
                    "-a|4 numbered.txt, " + mod / "a.txt" + "\n"
                    "-ar c.txt, " + mod / "a.txt" + "\n"
                    "-e data/*.txt, " + dir / "out" + "/\n"
                    "-del data/b.txt\n");
  EXPECT_EQ(result.exitCode, 0) << Log();
  auto one = ArchiveContents(Zdata(1));
  EXPECT_EQ(one["data/a.txt"], Text("new a"));
  EXPECT_EQ(one.count("data/b.txt"), 0u);
  // data/big.txt lands in slot 2, not slot 1 where the other data/ names are, and must be
  // RefPack-decoded to compare with the 4000 source bytes.
  EXPECT_EQ(RefPackDecode(ArchiveContents(Zdata(2))["data/big.txt"]), std::vector<uint8_t>(4000, 'b'));
  EXPECT_EQ(ArchiveContents(Zdata(2))["c.txt"], Text("new a"));
  EXPECT_EQ(ArchiveContents(Zdata(4))["numbered.txt"], Text("new a"));
  // Extractions read the archives before they change.
  EXPECT_EQ(ReadBytes(dir / "out/data[slash]a.txt"), Text("old a"));
  // data/b.txt is still extracted although the same script deletes it.
  EXPECT_EQ(ReadBytes(dir / "out/data[slash]b.txt"), Text("bee"));
  // Checks the game folder's indexes against the archives as they are after the run.
  ExpectIndexesMatch(game.Path());
  const std::string log = Log();
  EXPECT_NE(log.find("Mounting FS at '" + game.Folder() + "'"), std::string::npos) << log;
  EXPECT_NE(log.find("Creating new fifa.fat"), std::string::npos);
  // A script that recorded work is not reported as done before the work is.
  EXPECT_EQ(log.find("Script done"), std::string::npos);
  // The two counts sit on consecutive lines, so this pins the end of the log to zero warnings and
  // zero fatal errors together.
  EXPECT_NE(log.find("WARNINGS: 0" KOVRA_LINE_END "FATAL ERRORS: 0"), std::string::npos) << log;
}

TEST_F(EngineRunTest, TheLastGameTypeGivesTheFatExceptionsAndDisablebhKeepsBhFiles) {
  // The slot-2 .bh is removed first; with disablebh in the script the run must not write it again,
  // which is checked below.
  std::filesystem::remove(game / "zdata_02.bh");
  auto result = Run("mountfs " + game.Path() + "\n"
                    "gametype fifa2005\n"
                    "disablebh\n"
                    "-a setplays.big|c, " + mod / "setplays.big" + "\n");
  EXPECT_EQ(result.exitCode, 0) << Log();
  EXPECT_FALSE(std::filesystem::exists(game / "zdata_02.bh"));
  const auto stored = ArchiveContents(Zdata(2))["setplays.big"];
  ASSERT_TRUE(IsRefPackData(stored));
  // The FAT is read back directly to inspect the record the run wrote for the entry it stored
  // compressed.
  TfifaFAT fat(game / "fifa.fat", "fifa2005");
  fat.Load();
  const TFatEntry& record = fat.Entries[static_cast<size_t>(fat.FindByName("setplays.big"))];
  // "compression off" and "actualsize true" for this game's setplays.big.
  EXPECT_EQ(record.compressed, 0);
  // The size recorded is the stored byte count, the compressed length, not the 3000 bytes of the
  // source.
  EXPECT_EQ(record.size, stored.size());
  EXPECT_NE(Log().find("We use FIFA 2005 FAT"), std::string::npos);
}

TEST_F(EngineRunTest, LooseArchivesWithoutAGameFolder) {
  test::MakeArchive(dir / "mine.big", {{"x.txt", Text("x")}});
  // Without mountfs, archives are mounted by path under handles M and N, and each later command
  // names its archive through that third field.
  auto result = Run("mountbig " + dir / "mine.big" + ", M\n"
                    "createbig " + dir / "new.big" + ", N\n"
                    "-r x.txt, " + mod / "a.txt" + ", M\n"
                    "-a y/z.txt, " + mod / "a.txt" + ", N\n"
                    "-e x.txt, " + dir / "x_old.txt" + ", M\n");
  EXPECT_EQ(result.exitCode, 0) << Log();
  EXPECT_EQ(ArchiveContents(dir / "mine.big")["x.txt"], Text("new a"));
  EXPECT_EQ(ArchiveContents(dir / "new.big")["y/z.txt"], Text("new a"));
  EXPECT_EQ(ReadBytes(dir / "x_old.txt"), Text("x"));
  EXPECT_NE(Log().find("No_file_system mode"), std::string::npos);
  // In this mode no FAT is created in the working folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "fifa.fat"));
}

TEST_F(EngineRunTest, AnArchiveThatCannotTakeItsChangesAbandonsTheWholeRun) {
  WriteFile(mod / "huge.bin", Text(""));
  // resize_file grows the empty file to 1 << 32 = 4,294,967,296 bytes, the replacement that the
  // slot-1 archive cannot take; the second command, on slot 2, is small.
  std::filesystem::resize_file(mod / "huge.bin", uint64_t{1} << 32);
  const auto before1 = ReadBytes(Zdata(1));
  const auto before2 = ReadBytes(Zdata(2));
  const auto fatBefore = ReadBytes(game / "fifa.fat");
  auto result = Run("mountfs " + game.Path() + "\n"
                    "-r data/a.txt, " + mod / "huge.bin" + "\n"
                    "-r c.txt, " + mod / "a.txt" + "\n");
  // Exit code 1 marks a fatal end of the run.
  EXPECT_EQ(result.exitCode, 1) << Log();
  // A mod is in or out: the archive that could take its change keeps its old bytes too.
  EXPECT_EQ(ReadBytes(Zdata(1)), before1);
  EXPECT_EQ(ReadBytes(Zdata(2)), before2);
  EXPECT_EQ(ReadBytes(game / "fifa.fat"), fatBefore);
}

TEST_F(EngineRunTest, AnUnreadableFatEndsTheRun) {
  WriteFile(game / "fifa.fat", Text("not a FAT"));
  const auto before = ReadBytes(Zdata(1));
  // The FAT holds only text bytes, so the run has to stop before the slot-1 replacement reaches
  // the archive.
  auto result = Run("mountfs " + game.Path() + "\n-r data/a.txt, " + mod / "a.txt" + "\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("is not a valid FAT file"), std::string::npos) << result.err;
  EXPECT_EQ(ReadBytes(Zdata(1)), before);
}

}  // namespace
}  // namespace kovra
