// Whatever goes wrong with one task or one archive, nothing is lost: the
// failing part is reported and left as it was, everything else is done, and
// the indexes match what is on disk.

#include "engine_test_support.h"
#include "index/fat_hash.h"
#include "platform/file_stream.h"

namespace kovra {
namespace {

using test::ArchiveContents;
using test::EngineTest;
using test::ExpectIndexesMatch;
using test::Files;
using test::FshImage;
using test::ReadBytes;
using test::Task;
using test::Text;

// Each test starts with a.txt and b.txt in archive 1 and c.txt in archive 2, with no archive 0.
class MendedFaultTest : public EngineTest {
 protected:
  void SetUp() override {
    test::MakeGameFolder(game.Path(), {{1, {{"a.txt", Text("a")}, {"b.txt", Text("b")}}},
                                       {2, {{"c.txt", Text("c")}}}});
  }
};

// The source is 1 << 32 = 4294967296 bytes, so archive 1 must stay byte-identical and produce
// exactly one fatal event, while the add and the replace in archive 2 still go through.
TEST_F(MendedFaultTest, OneArchiveFailingLeavesItWholeAndTheRestIsDone) {
  // 4 GiB of source data (a sparse file) cannot go into a .big archive.
  TTask huge = Task(opReplace, "a.txt", Src(), "huge.bin");
  // An empty file resized to 4 GiB is sparse, so it takes almost no disk space.
  test::WriteFile(sources / "huge.bin", Text(""));
  std::filesystem::resize_file(sources / "huge.bin", uint64_t{1} << 32);
  const auto before = ReadBytes(Zdata(1));
  // d.txt has no bigNumber, so it goes to archive 2, the archive of the last record.
  Run({huge, Source(opAdd, "d.txt", "d.txt", Text("d")), Source(opReplace, "c.txt", "c.txt", Text("C"))});
  EXPECT_EQ(ReadBytes(Zdata(1)), before);
  const auto fatals = events.Texts(mkFatal);
  ASSERT_EQ(fatals.size(), 1u) << AllEvents();
  EXPECT_NE(fatals[0].find("Error changing " + Zdata(1) + ": "), std::string::npos) << fatals[0];
  EXPECT_EQ(ArchiveContents(Zdata(2))["c.txt"], Text("C"));
  EXPECT_EQ(ArchiveContents(Zdata(2))["d.txt"], Text("d"));
  ExpectIndexesMatch(game.Path());
}

TEST_F(MendedFaultTest, AnArchiveThatFailsToOpenIsNeverRecreatedAndItsTasksEndTheRun) {
  // The FAT's last record names archive 2, which is now unreadable.
  test::WriteFile(Zdata(2), Text("garbage, not an archive"));
  TTask numbered = Source(opAdd, "n.txt", "n.txt", Text("n"));
  numbered.bigNumber = 2;
  Run({numbered, Source(opReplace, "c.txt", "c.txt", Text("C")), Source(opAdd, "placed.txt", "p.txt", Text("p"))});

  EXPECT_EQ(ReadBytes(Zdata(2)), Text("garbage, not an archive"));
  // A task the damaged archive holds ends the run; a new file never goes into
  // a new archive in its place.
  const auto fatals = events.Texts(mkFatal);
  ASSERT_FALSE(fatals.empty()) << AllEvents();
  EXPECT_NE(fatals[0].find("zdata_02.big could not be opened"), std::string::npos) << fatals[0];
  EXPECT_FALSE(std::filesystem::exists(Zdata(3)));
}

TEST_F(MendedFaultTest, AnArchiveCutShortKeepsItsFatRecords) {
  // Cut to 20 bytes, archive 1 can no longer be opened. Its two FAT records for a.txt and b.txt
  // must survive, and the c.txt change in archive 2 must still be made.
  std::filesystem::resize_file(Zdata(1), 20);
  Run({Source(opReplace, "a.txt", "a.txt", Text("A")), Source(opReplace, "c.txt", "c.txt", Text("C"))});
  // The cut-short file is left at its 20 bytes rather than being rewritten.
  EXPECT_EQ(ReadBytes(Zdata(1)).size(), 20u);
  TfifaFAT fat(game / "fifa.fat", "fifa10");
  fat.Load();
  EXPECT_NE(fat.FindByName("a.txt"), -1);
  EXPECT_NE(fat.FindByName("b.txt"), -1);
  EXPECT_EQ(ArchiveContents(Zdata(2))["c.txt"], Text("C"));
  EXPECT_TRUE(Said(mkWarning, "Keeping the 2 FAT records of zdata_01.big as they were: the archive could not be opened"));
}

TEST_F(MendedFaultTest, NamesTheFatHasButTheArchiveLacksAreSkipped) {
  // The FAT says ghost.txt is in archive 1; the archive does not hold it.
  TfifaFAT fat(game / "fifa.fat", "fifa10");
  fat.Load();
  TFatEntry ghost;
  ghost.hash = FatNameHash("ghost.txt", 20);
  ghost.index = 7;
  fat.AddEntry(1, ghost);
  fat.Save();
  // Each of the three ghost tasks is skipped with a warning, while the delete of b.txt in the same
  // archive is still applied.
  Run({Source(opReplace, "ghost.txt", "g.txt", Text("g")), Task(opDelete, "ghost.txt"),
       Task(opExtract, "ghost.txt", work.Folder()), Task(opDelete, "b.txt")});
  EXPECT_TRUE(Said(mkWarning, "Error replacing ghost.txt: no such file in " + Zdata(1) + "; skipped"));
  EXPECT_TRUE(Said(mkWarning, "Error deleting ghost.txt: no such file in " + Zdata(1) + "; skipped"));
  EXPECT_TRUE(Said(mkWarning, "Error extracting ghost.txt: no such file in " + Zdata(1) + "; skipped"));
  auto one = ArchiveContents(Zdata(1));
  EXPECT_EQ(one.count("b.txt"), 0u);
  EXPECT_EQ(one["a.txt"], Text("a"));
  ExpectIndexesMatch(game.Path());
}

// The temporary folder's parent does not exist, so the data to be compressed cannot be prepared.
// The replacement must then be skipped, leaving a.txt as "a", rather than emptying or dropping the
// entry.
TEST_F(MendedFaultTest, AReplacementWithoutDataNeverBecomesADeletion) {
  TTask packMe = Source(opReplace, "a.txt", "a.txt", std::vector<uint8_t>(500, 'x'));
  packMe.compress = 1;
  // The engine's steps are called one by one so that TempFiles can be redirected between creating
  // the engine and mounting it.
  auto engine = NewEngine(Root());
  engine->TempFiles.SetParent(work / "no/such/folder");
  engine->Mount();
  engine->MountBigs({});
  engine->ProcessTasks({packMe});
  engine->ApplyTasks();
  engine->CreateFat();
  engine->Finish();
  EXPECT_EQ(ArchiveContents(Zdata(1))["a.txt"], Text("a"));
  EXPECT_TRUE(Said(mkWarning, "Skipping a.txt: its data could not be prepared"));
}

TEST_F(MendedFaultTest, ArchiveNumbersOutsideTheFatAndUnusableNamesAreRefused) {
  TfifaFAT fat(game / "fifa.fat", "fifa10");
  fat.Load();
  // The FAT gets five archive names: number 3 is "..", which cannot be opened, and number 4 is in
  // upper case.
  fat.BigNames = {"zdata_00.big", "zdata_01.big", "zdata_02.big", "..", "ZDATA_04.BIG"};
  fat.Save();
  TTask beyond = Source(opAdd, "far.txt", "far.txt", Text("f"));
  beyond.bigNumber = 9;
  TTask unusable = Source(opAdd, "bad.txt", "bad.txt", Text("b"));
  unusable.bigNumber = 3;
  TTask upper = Source(opAdd, "up.txt", "up.txt", Text("u"));
  upper.bigNumber = 4;
  Run({beyond, unusable, upper});
  // Number 9 lies outside the five names, so the add is refused rather than a new archive being
  // created.
  EXPECT_TRUE(Said(mkWarning, "Error adding far.txt: archive number 9 is beyond the 5 archives of fifa.fat"));
  EXPECT_TRUE(Said(mkWarning, "Error adding bad.txt: .. could not be opened and is left as it is"));
  // The .bh of an upper-case archive name is written beside it, not over it.
  EXPECT_EQ(ArchiveContents(game / "ZDATA_04.BIG")["up.txt"], Text("u"));
  // The index is written beside the upper-case archive as "ZDATA_04.bh", and the archive itself is
  // kept as it is.
  EXPECT_TRUE(std::filesystem::exists(game / "ZDATA_04.bh"));
  ExpectIndexesMatch(game.Path());
}

TEST_F(MendedFaultTest, AnEntryThatIsNotAnImageGivesNoHashAndTheRunGoesOn) {
  // The old a.txt is not an image, so retrieving its hash fails. The source's own hash 0x11111111
  // is kept, and only a warning follows.
  TTask replace = Source(opReplace, "a.txt", "a.fsh", FshImage("0x11111111"));
  replace.fshMode = fshRetrieveOnly;
  Run({replace});
  EXPECT_EQ(test::FshHashOf(ArchiveContents(Zdata(1))["a.txt"]), "0x11111111");
  bool warned = false;
  // Only the start of the warning is fixed, so it is matched as a prefix.
  for (const std::string& w : events.Texts(mkWarning)) warned |= w.rfind("Cannot retrieve the hash of a.txt from", 0) == 0;
  EXPECT_TRUE(warned) << AllEvents();
  EXPECT_TRUE(events.Texts(mkFatal).empty());
}

TEST_F(MendedFaultTest, ALooseArchiveThatAppearedIsNotTruncated) {
  const std::string path = work / "appeared.big";
  test::WriteFile(path, Text("someone else's file"));
  TTask add = Source(opAdd, "x.txt", "x.txt", Text("x"));
  add.bigId = "N";
  // Flag 1 asks for the loose archive to be created, but the file is already there, so the run
  // refuses with a fatal event and leaves it unchanged.
  Run({add}, {{path, "N", 1}});
  EXPECT_EQ(ReadBytes(path), Text("someone else's file"));
  EXPECT_TRUE(Said(mkFatal, "Error creating " + path + ": the file already exists"))
      << AllEvents();
}

TEST_F(MendedFaultTest, TasksWithoutAGameFolderAreReported) {
  // The empty root leaves no game folder mounted, so a task that needs the FAT can only be
  // reported.
  Run({Task(opDelete, "a.txt")}, {}, true, "");
  EXPECT_TRUE(Said(mkWarning, "Error deleting 'a.txt': no game file system is mounted"));
}

TEST_F(MendedFaultTest, AnEntryChangedTwiceKeepsTheFirstChange) {
  // Both tasks change a.txt in the same run: the replace listed first wins, and the delete is
  // skipped with a warning.
  Run({Source(opReplace, "a.txt", "a.txt", Text("A")), Task(opDelete, "a.txt")});
  EXPECT_EQ(ArchiveContents(Zdata(1))["a.txt"], Text("A"));
  EXPECT_TRUE(Said(mkWarning, "Error changing a.txt in " + Zdata(1) +
                                  ": an earlier task of this run already changes it; skipped"));
  ExpectIndexesMatch(game.Path());
}

}  // namespace
}  // namespace kovra
