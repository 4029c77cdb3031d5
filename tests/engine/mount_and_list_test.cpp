// Mounting game folders of both generations, listing against the FAT, and
// unpacking.
#include "codec/refpack.h"
#include "engine_test_support.h"

namespace kovra {
namespace {

using test::EngineTest;
using test::ReadBytes;
using test::Text;

// Archives 1 and 3 are real, while 0 and 2 hold junk. A bad zdata_00 is only a note, a bad
// zdata_02 is a warning, and both of their slots stay empty, as does the missing slot 4.
TEST_F(EngineTest, MountReportsMissingAndUnreadableArchives) {
  test::MakeGameFolder(game.Path(), {{1, {{"a", Text("a")}}}, {3, {{"b", Text("b")}}}});
  test::WriteFile(Zdata(0), Text("junk"));
  test::WriteFile(Zdata(2), Text("junk"));
  auto engine = NewEngine(Root());
  engine->Mount();
  EXPECT_TRUE(engine->Mounted);
  // A game folder of this generation always has 100 archive slots, one per zdata number.
  ASSERT_EQ(engine->Bigs.size(), 100u);
  EXPECT_TRUE(engine->Bigs[1] && engine->Bigs[3]);
  EXPECT_FALSE(engine->Bigs[0] || engine->Bigs[2] || engine->Bigs[4]);
  EXPECT_TRUE(Said(mkNote, "Error opening zdata_00.big: " + Zdata(0) + " is not a regular .big file (as usual)"));
  EXPECT_TRUE(Said(mkWarning, "Error opening zdata_02.big: " + Zdata(2) + " is not a regular .big file"));

  // An engine with an empty root stays unmounted.
  auto none = NewEngine("");
  none->Mount();
  EXPECT_FALSE(none->Mounted);
  EXPECT_TRUE(Said(mkNote, "No_file_system mode"));
}

TEST_F(EngineTest, NextGenerationFoldersFillTheirEightSlots) {
  for (int n : {0, 1, 3}) test::MakeArchive(game / ("data" + std::to_string(n) + ".big"), {{"x", Text("x")}});
  // This engine is built directly rather than through NewEngine, so its Eventer has to be wired up
  // by hand.
  TNGQVS engine(Root());
  engine.Eventer = &events.eventer;
  engine.Mount();
  ASSERT_EQ(engine.Bigs.size(), 8u);
  // Only the slots of the data files that exist, 0, 1 and 3, are filled.
  for (size_t n = 0; n < 8; ++n) EXPECT_EQ(engine.Bigs[n] != nullptr, n == 0 || n == 1 || n == 3) << n;
  EXPECT_TRUE(Said(mkNote, game / "data3.big"));
}

TEST_F(EngineTest, ListingComparesTheArchivesWithTheFat) {
  test::MakeGameFolder(game.Path(), {{3, {{"abc", Text("plain")}, {"p.bin", RefPackEncode(std::vector<uint8_t>(300, 1))}}}});
  auto engine = NewEngine(Root());
  engine->Mount();
  // When every archive entry agrees with its FAT record, ListFiles(false) returns only the header,
  // while ListFiles(true) lists every entry.
  EXPECT_EQ(engine->ListFiles(false), std::vector<std::string>{"BigNo ; FileName ; Size ; FAT Size ; Compr ; FAT Compr ; FSH Hash"});
  const auto all = engine->ListFiles(true);
  ASSERT_EQ(all.size(), 3u);
  // Row for abc: archive 03, the 5 bytes of "plain" in both the archive and the FAT, stored raw,
  // then the computed hash and the FAT's hash.
  EXPECT_EQ(all[1], "03 ; abc ; 5 ; 5 ; raw ; raw ; 28545C6BC8 ; 28545C6BC8");
  EXPECT_EQ(all[2].rfind("03 ; p.bin ; 300 ; 300 ; cpr ; cpr ; ", 0), 0u) << all[2];

  // A record found only by position, and an entry the FAT does not know.
  engine->Fat->Entries[0].hash = 1;
  engine->Fat->Entries.pop_back();
  // Reindex is needed after editing Entries so that lookups see the changes.
  engine->Fat->Reindex();
  const auto differing = engine->ListFiles(false);
  ASSERT_EQ(differing.size(), 3u);
  EXPECT_EQ(differing[1], "03 ; abc ; 5 ; 5 ; raw ; raw ; 28545C6BC8 ; 1 ; *");
  EXPECT_EQ(differing[2].rfind("03 ; p.bin ; 300 ; -1 ; cpr ; ??? ; ", 0), 0u) << differing[2];
  EXPECT_EQ(differing[2].substr(differing[2].size() - 6), " ; ???");
}

TEST_F(EngineTest, UnpackWritesEveryEntryFlat) {
  test::MakeGameFolder(game.Path(), {{1, {{"data/a.txt", Text("1")}}}, {2, {{"b", Text("2")}}}});
  auto engine = NewEngine(Root());
  engine->Mount();
  // Every entry of every archive lands in one folder, with "/" in a name written as "[slash]".
  engine->Unpack(work.Folder(), false, false);
  EXPECT_EQ(ReadBytes(work / "data[slash]a.txt"), Text("1"));
  EXPECT_EQ(ReadBytes(work / "b"), Text("2"));
  EXPECT_TRUE(Said(mkHeading, "Unpacking FS"));
}

}  // namespace
}  // namespace kovra
