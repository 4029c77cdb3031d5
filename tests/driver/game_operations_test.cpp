// The command-line operations that work through the engine, run as a modder
// runs them: a game folder made with -createfs, changed, listed, repaired and
// unpacked; files added to and taken out of a game folder or one archive.
#include <gtest/gtest.h>

#include "codec/refpack.h"
#include "index/fat_hash.h"
#include "support/run_program.h"
#include "../engine/game_folder.h"
#include "platform/system_text.h"

namespace kovra {
namespace {

using test::ArchiveContents;
using test::ExpectIndexesMatch;
using test::ReadBytes;
using test::ReadText;
using test::TempDir;
using test::Text;
using test::WriteFile;

class GameOperationsTest : public ::testing::Test {
 protected:
  test::ProgramResult Kovra(const std::vector<std::string>& args) {
    return test::RunKovra(dir.Path(), args, {"WINEPREFIX=" + dir.Path()});
  }
  std::string Log() const { return ReadText(dir / "kovra0.log"); }
  TempDir dir, game, mod;
};

// Starts from an empty folder: -createfs makes the game folder, then replace, add, list, -ld, -fix
// and -depackfs each run on what the previous step left.
TEST_F(GameOperationsTest, RoundTripOnANewGameFolder) {
  // a.txt is 2000 equal bytes, and the check below decodes it with RefPack, so -createfs stored it
  // compressed in zdata_01.big.
  WriteFile(mod / "a.txt", std::vector<uint8_t>(2000, 'a'));
  WriteFile(mod / "b.txt", Text("bee"));
  const std::string folder = game / "fs";
  auto created = Kovra({"-createfs", folder, mod / "*.txt"});
  ASSERT_EQ(created.exitCode, 0) << Log();
  auto one = ArchiveContents(folder + "/zdata_01.big");
  EXPECT_EQ(RefPackDecode(one["a.txt"]), std::vector<uint8_t>(2000, 'a'));
  // After every step that writes, the FAT and .bh files of the folder must agree with its
  // archives.
  ExpectIndexesMatch(folder);

  // A second -createfs would replace the game's index: refused.
  const auto fat = ReadBytes(folder + "/fifa.fat");
  auto again = Kovra({"-createfs", folder, mod / "*.txt"});
  EXPECT_EQ(again.exitCode, 1);
  // Comparing the FAT byte for byte shows the refused run wrote nothing to it.
  EXPECT_EQ(ReadBytes(folder + "/fifa.fat"), fat);

  WriteFile(mod / "b.txt", Text("new bee"));
  WriteFile(mod / "c.txt", Text("cee"));
  // The console shows the script the run builds: a mount of the folder with a trailing slash, then
  // fshhashing random_only, then the replace with * for the name (the file keeps its own), and an
  // empty line after it.
  auto replaced = Kovra({"-r", folder, mod / "b.txt"});
  EXPECT_EQ(replaced.exitCode, 0) << Log();
  EXPECT_NE(replaced.out.find("mountfs " + game / "fs/" + KOVRA_LINE_END "fshhashing random_only" KOVRA_LINE_END "-r *, " + mod / "b.txt" + KOVRA_LINE_END KOVRA_LINE_END),
            std::string::npos)
      << replaced.out;
  // The :3 picks archive 3 and -c asks for compression; both show in the echoed line as "|3" and
  // "|c", and the check below finds c.txt as RefPack data in zdata_03.big.
  auto added = Kovra({"-a:3", folder, mod / "c.txt", "-c"});
  EXPECT_EQ(added.exitCode, 0) << Log();
  EXPECT_NE(added.out.find("-a|3 *|c, " + mod / "c.txt"), std::string::npos) << added.out;
  // The replacement is compared unpacked, so b.txt went in raw, without -c.
  EXPECT_EQ(ArchiveContents(folder + "/zdata_01.big")["b.txt"], Text("new bee"));
  EXPECT_TRUE(IsRefPackData(ArchiveContents(folder + "/zdata_03.big")["c.txt"]));
  ExpectIndexesMatch(folder);

  // The listing, written to a file with CR LF.
  auto listed = Kovra({"-l", folder, dir / "list.txt"});
  EXPECT_EQ(listed.exitCode, 0);
  const std::string list = ReadText(dir / "list.txt");
  // The header comes first, then a.txt with the same size in the archive and in the FAT,
  // compressed in both.
  EXPECT_EQ(list.rfind("BigNo ; FileName ; Size ; FAT Size ; Compr ; FAT Compr ; FSH Hash" KOVRA_LINE_END "01 ; a.txt ; 2000 ; 2000 ; cpr ; cpr ; ", 0), 0u) << list;
  // With a file named, the listing goes only to that file, not to the console.
  EXPECT_EQ(listed.out.find("a.txt ; 2000"), std::string::npos);

  // A FAT changed by hand: -ld shows the entry, -fix brings it back in line.
  TfifaFAT broken(folder + "/fifa.fat", "fifa10");
  broken.Load();
  // Entry 0 is a.txt, as the -ld row below shows, so only its FAT size becomes 7.
  broken.Entries[0].size = 7;
  broken.Save();
  auto differing = Kovra({"-ld", folder, dir / "diff.txt"});
  EXPECT_EQ(differing.exitCode, 0);
  const std::string diff = ReadText(dir / "diff.txt");
  // -ld writes only the entries whose archive and FAT columns differ: a.txt shows 2000 against 7,
  // and b.txt, which matches, is absent.
  EXPECT_NE(diff.find("01 ; a.txt ; 2000 ; 7 ; cpr ; cpr"), std::string::npos) << diff;
  EXPECT_EQ(diff.find("b.txt"), std::string::npos) << diff;
  // -fix rebuilds the FAT from the archives, so the size of 7 is gone and the indexes match again.
  EXPECT_EQ(Kovra({"-fix", folder}).exitCode, 0);
  ExpectIndexesMatch(folder);

  auto unpacked = Kovra({"-depackfs", folder, dir / "unpacked"});
  EXPECT_EQ(unpacked.exitCode, 0) << Log();
  EXPECT_EQ(ReadBytes(dir / "unpacked/b.txt"), Text("new bee"));
  // Unpacking writes the stored bytes as they are: a.txt comes out still RefPack-compressed.
  EXPECT_TRUE(IsRefPackData(ReadBytes(dir / "unpacked/a.txt")));
}

TEST_F(GameOperationsTest, OneArchiveIsChangedThroughAGeneratedLooseMount) {
  test::MakeArchive(dir / "one.big", {{"data/x.bin", Text("x")}, {"y.bin", Text("y")}});
  WriteFile(mod / "ball.fsh", Text("ball"));
  // With one .big instead of a game folder, the generated script mounts the archive as big01 and
  // the add line names big01 as its target.
  auto added = Kovra({"-a", dir / "one.big", "data/ball.fsh", mod / "ball.fsh"});
  EXPECT_EQ(added.exitCode, 0) << Log();
  EXPECT_NE(added.out.find("mountbig " + dir / "one.big" + ", big01" KOVRA_LINE_END "-a data/ball.fsh, " + mod / "ball.fsh" +
                           ", big01" KOVRA_LINE_END),
            std::string::npos)
      << added.out;
  EXPECT_EQ(ArchiveContents(dir / "one.big")["data/ball.fsh"], Text("ball"));

  // -e extracts one entry by its name to the path given.
  EXPECT_EQ(Kovra({"-e", dir / "one.big", "data/x.bin", dir / "x_out.bin"}).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir / "x_out.bin"), Text("x"));
  EXPECT_EQ(Kovra({"-del", dir / "one.big", "y.bin"}).exitCode, 0);
  EXPECT_EQ(ArchiveContents(dir / "one.big").count("y.bin"), 0u);

  // A path where nothing exists fails with exit code 1 and a log line naming the path.
  auto nothing = Kovra({"-del", dir / "none", "y.bin"});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_NE(Log().find("Nothing found at " + dir / "none"), std::string::npos);
}

// -makeover of an archive in a game folder moves its data: its .bh offset
// table (and FAT records) are rewritten in the same run. -ld names a .bh
// that does not match its archive.
TEST_F(GameOperationsTest, MakeoverKeepsTheIndexesOfAGameArchive) {
  test::MakeGameFolder(game.Path(), {{1, {{"a.txt", test::Bytes(3000, 1)}, {"b.txt", test::Bytes(5000, 2)},
                                          {"c.txt", test::Bytes(700, 3)}}}});
  // -fix first brings the indexes in line with the archive the test built.
  ASSERT_EQ(Kovra({"-fix", game.Path()}).exitCode, 0) << Log();
  // Deleting a.txt with -freespace=100 leaves its space behind as a gap, so the .bh saved next
  // describes the gapped layout.
  ASSERT_EQ(Kovra({"-del", game.Path(), "a.txt", "-freespace=100"}).exitCode, 0) << Log();
  const std::vector<uint8_t> gappedBh = ReadBytes(game / "zdata_01.bh");
  // -makeover moves the data of the remaining entries, so the .bh must be rewritten in the same
  // run and differ from the gapped one.
  auto rewritten = Kovra({"-makeover", game / "zdata_01.big"});
  ASSERT_EQ(rewritten.exitCode, 0) << Log();
  EXPECT_NE(ReadBytes(game / "zdata_01.bh"), gappedBh);
  ExpectIndexesMatch(game.Path());
  auto listed = Kovra({"-ld", game.Path(), dir / "diff.txt"});
  EXPECT_EQ(listed.exitCode, 0) << Log();
  EXPECT_EQ(Log().find("does not match"), std::string::npos) << Log();

  // Putting back the stale .bh makes -ld log a mismatch that names both the .bh and its .big.
  WriteFile(game / "zdata_01.bh", gappedBh);
  listed = Kovra({"-ld", game.Path(), dir / "diff.txt"});
  EXPECT_NE(Log().find(game / "zdata_01.bh does not match " + game / "zdata_01.big"), std::string::npos) << Log();
}

TEST_F(GameOperationsTest, ExtractAndDeleteInAGameFolder) {
  test::MakeGameFolder(game.Path(), {{1, {{"data/a.txt", Text("a")}, {"b.txt", Text("b")}}}});
  EXPECT_EQ(Kovra({"-e", game.Path(), "data/a.txt", dir / "a_out.txt"}).exitCode, 0) << Log();
  EXPECT_EQ(ReadBytes(dir / "a_out.txt"), Text("a"));
  EXPECT_EQ(Kovra({"-del", game.Path(), "b.txt"}).exitCode, 0) << Log();
  EXPECT_EQ(ArchiveContents(game / "zdata_01.big").count("b.txt"), 0u);
  ExpectIndexesMatch(game.Path());
}

}  // namespace
}  // namespace kovra

namespace kovra {
namespace {

// -createbig packs a tree with names relative to it, and refuses to replace an existing archive.
TEST_F(GameOperationsTest, CreatebigPacksAFolderTreeAndNeverOverwrites) {
  std::filesystem::create_directories(mod / "data/ui");
  WriteFile(mod / "data/ui/b.txt", test::Text("b"));
  WriteFile(mod / "A.txt", test::Text("a"));
  WriteFile(mod / "data/c.txt", test::Text("c"));
  // The archive is made inside the folder it packs: it does not pack itself.
  auto made = Kovra({"-createbig", mod / "tree.big", mod.Path()});
  ASSERT_EQ(made.exitCode, 0) << Log();
  TfifaBIG big(mod / "tree.big", "fifa10");
  big.Open();
  std::vector<std::string> names;
  for (const TBigEntry& e : big.Entries) names.push_back(e.Name);
  // The names use forward slashes below the packed folder, and tree.big itself is not among them.
  EXPECT_EQ(names, (std::vector<std::string>{"A.txt", "data/c.txt", "data/ui/b.txt"}));
  EXPECT_EQ(big.ReadEntry(2), test::Text("b"));
  big.Close();

  const auto before = ReadBytes(mod / "tree.big");
  // A second -createbig onto the same path fails with exit code 1 and leaves every byte of the
  // archive as it was.
  auto again = Kovra({"-createbig", mod / "tree.big", mod / "A.txt"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(ReadBytes(mod / "tree.big"), before);

  EXPECT_EQ(Kovra({"-createbig", dir / "masked.big", mod / "*.txt"}).exitCode, 0) << Log();
  // The mask matches only A.txt at the top of mod: it does not enter data/, so the archive holds
  // one entry.
  EXPECT_EQ(ArchiveContents(dir / "masked.big").size(), 1u);
}

}  // namespace
}  // namespace kovra

namespace kovra {
namespace {

// The lines the add and replace operations write on the console.
TEST_F(GameOperationsTest, AddAndReplaceWriteTheLinesTheyRun) {
  test::MakeGameFolder(game.Path(), {{1, {{"a.txt", test::Text("a")}}}});
  test::MakeArchive(dir / "one.big", {{"x", test::Text("x")}});
  WriteFile(mod / "n.txt", test::Text("n"));
  WriteFile(dir / "x.xml", std::string("<config/>"));
  // Each case pairs the arguments of one run with the line that run must echo.
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      // Inside a game folder as in an archive the name given is used; without
      // one, the file keeps its own.
      {{"-a", game.Path(), "data/given.txt", mod / "n.txt"}, "-a data/given.txt, " + mod / "n.txt"},
      {{"-ar", game.Path(), mod / "n.txt", "-c"}, "-ar *|c, " + mod / "n.txt"},
      {{"-a", dir / "one.big", "in/n.txt", mod / "n.txt"}, "-a in/n.txt, " + mod / "n.txt" + ", big01"},
      // Options are whole words: "-config=" is not "-c".
      {{"-ar", dir / "one.big", "c.txt", mod / "n.txt", "-config=x.xml"}, "-ar c.txt, " + mod / "n.txt" + ", big01"},
  };
  // The cases run in turn on the same folder and archive, so their changes add up, and each echoed
  // line must end with a line end.
  for (const Case& c : cases) {
    auto result = Kovra(c.args);
    EXPECT_EQ(result.exitCode, 0) << c.line << "\n" << Log();
    EXPECT_NE(result.out.find(c.line + KOVRA_LINE_END), std::string::npos) << result.out;
  }
  // The -ar case without a name added n.txt under its own name, while the -a case stored the same
  // bytes as data/given.txt.
  EXPECT_EQ(ArchiveContents(game / "zdata_01.big").count("n.txt"), 1u);
  EXPECT_EQ(ArchiveContents(game / "zdata_01.big")["data/given.txt"], test::Text("n"));
  // c.txt is stored raw: -config=x.xml was not taken for -c.
  EXPECT_FALSE(IsRefPackData(ArchiveContents(dir / "one.big")["c.txt"]));
  ExpectIndexesMatch(game.Path());
}

TEST_F(GameOperationsTest, NextGenerationFoldersAreListedWithoutFatColumns) {
  test::MakeArchive(game / "data0.big", {{"a.bin", test::Text("abc")}});
  char hash[20];
  // The expected FSH hash column is FatNameHash of the name, printed as upper-case hex without
  // leading zeros.
  std::snprintf(hash, sizeof hash, "%llX", static_cast<unsigned long long>(FatNameHash("a.bin", 20)));
  auto listed = Kovra({"-l", game.Path(), dir / "list.txt"});
  EXPECT_EQ(listed.exitCode, 0) << Log();
  EXPECT_EQ(ReadText(dir / "list.txt"), "BigNo ; FileName ; Size ; FAT Size ; Compr ; FAT Compr ; FSH Hash" KOVRA_LINE_END
                                        "00 ; a.bin ; 3 ; -1 ; raw ; ??? ; " + std::string(hash) + " ; ???" KOVRA_LINE_END);
}

}  // namespace
}  // namespace kovra
