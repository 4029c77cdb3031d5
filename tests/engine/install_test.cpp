// A game folder changed end to end: additions, replacements, deletions and
// extractions, on game archives and loose ones, with the indexes checked
// against the archives afterwards.
#include "engine_test_support.h"

namespace kovra {
namespace {

using test::ArchiveContents;
using test::EngineTest;
using test::ExpectIndexesMatch;
using test::Files;
using test::ReadBytes;
using test::Task;
using test::Text;

// Each install test starts from a game folder of three archives: archive 0 is empty, archive 1
// holds a.txt and data/b.bin, and archive 2 holds d.txt, so archive 2 is the one named by the
// FAT's last record.
class InstallTest : public EngineTest {
 protected:
  void SetUp() override {
    test::MakeGameFolder(game.Path(), {{0, Files{}},
                                       {1, {{"a.txt", Text("old a")}, {"data/b.bin", Text("bee")}}},
                                       {2, {{"d.txt", Text("dee")}}}});
  }
};

TEST_F(InstallTest, ReplacesAddsDeletesAndExtractsInOnePass) {
  // The trailing slash matters because the expected paths below append file names directly to this
  // folder.
  const std::string out = work.Path() + "/out/";
  std::filesystem::create_directories(out);
  // The second argument is the entry's name in the archive and the third is the source file's
  // name; "a_new.txt" still lands as a.txt, and extracting a.txt yields "old a" although its
  // replacement is listed first.
  Run({Source(opReplace, "a.txt", "a_new.txt", Text("new a")),
       Source(opAdd, "new.txt", "new.txt", Text("fresh")),
       Task(opDelete, "d.txt"),
       // Extractions read the archive before its changes are written.
       Task(opExtract, "a.txt", out, "old_a.txt"),
       Task(opExtract, "data/b.bin", out)});

  auto one = ArchiveContents(Zdata(1));
  EXPECT_EQ(one["a.txt"], Text("new a"));
  EXPECT_EQ(one["data/b.bin"], Text("bee"));
  // New files go to the archive of the FAT's last record.
  auto two = ArchiveContents(Zdata(2));
  // Archive 2 lost d.txt and gained new.txt, so exactly one entry is left in it.
  EXPECT_EQ(two.size(), 1u);
  EXPECT_EQ(two["new.txt"], Text("fresh"));
  EXPECT_EQ(ReadBytes(out + "old_a.txt"), Text("old a"));
  // With no target name, the extracted file is written flat, and the entry's "/" becomes "[slash]"
  // in its name.
  EXPECT_EQ(ReadBytes(out + "data[slash]b.bin"), Text("bee"));
  // The detail message names the target only when the task renames the file.
  EXPECT_TRUE(Said(mkDetail, "Extracting a.txt as 'old_a.txt'"));
  EXPECT_TRUE(Said(mkDetail, "Extracting data/b.bin"));
  EXPECT_TRUE(Said(mkNote, "Last big is #2"));
  // The FAT and .bh indexes are checked against every archive's real contents, so the run must
  // have kept them in step.
  ExpectIndexesMatch(game.Path());
  // AllEvents is printed on failure so that any stray warning can be seen.
  EXPECT_EQ(events.Texts(mkWarning).size(), 0u) << AllEvents();
  EXPECT_EQ(events.Texts(mkFatal).size(), 0u) << AllEvents();
}

// opAddOrReplace looks each name up in the FAT: a.txt is found in archive 1 and is replaced there,
// while n.txt is unknown and is added to archive 2, the archive of the last record.
TEST_F(InstallTest, AddOrReplaceResolvesAgainstTheFat) {
  TTask existing = Source(opAddOrReplace, "a.txt", "a2.txt", Text("replaced"));
  TTask fresh = Source(opAddOrReplace, "n.txt", "n.txt", Text("added"));
  Run({existing, fresh});
  EXPECT_EQ(ArchiveContents(Zdata(1))["a.txt"], Text("replaced"));
  EXPECT_EQ(ArchiveContents(Zdata(2))["n.txt"], Text("added"));
  EXPECT_TRUE(Said(mkNote, "File 'a.txt' found in zdata_01.big and will be replaced"));
  EXPECT_TRUE(Said(mkNote, "File 'n.txt' will be added in zdata_02.big"));
  ExpectIndexesMatch(game.Path());
}

// Every invalid task gets its own warning and is dropped without stopping the others: an add of an
// existing name, and a replace, extract and delete of a missing name.
TEST_F(InstallTest, RejectedTasksAreReportedAndNothingElseChanges) {
  const auto before = ReadBytes(Zdata(1));
  Run({Source(opAdd, "a.txt", "x.txt", Text("x")), Source(opReplace, "none.txt", "y.txt", Text("y")),
       Task(opExtract, "none.txt", work.Folder()), Task(opDelete, "none.txt")});
  EXPECT_TRUE(Said(mkWarning, "Error adding a.txt: file exists in zdata_01.big"));
  EXPECT_TRUE(Said(mkWarning, "Error replacing none.txt: no such file found in bigs"));
  EXPECT_TRUE(Said(mkWarning, "Error extracting 'none.txt': no such file found in bigs"));
  EXPECT_TRUE(Said(mkWarning, "Error deleting 'none.txt': no such file found in bigs"));
  // A byte-for-byte match shows that archive 1 was not rewritten at all once all of its tasks were
  // refused.
  EXPECT_EQ(ReadBytes(Zdata(1)), before);
}

// "*.fsh" also picks up c.FSH, so matching ignores case, and "?.txt" matches the one-letter b.txt.
// "*.nothing" matches no entry and raises no warning, and the output folder, which does not exist
// yet, is created by the extraction.
TEST_F(InstallTest, WildcardsExpandOverEveryArchive) {
  test::MakeGameFolder(game.Path(), {{1, {{"a.fsh", Text("1")}, {"b.txt", Text("2")}}},
                                     {2, {{"c.FSH", Text("3")}, {"d.fsh", Text("4")}}}});
  const std::string out = work.Path() + "/new/folder/";
  Run({Task(opExtract, "*.fsh", out), Task(opDelete, "?.txt"), Task(opDelete, "*.nothing")});
  EXPECT_EQ(ReadBytes(out + "a.fsh"), Text("1"));
  EXPECT_EQ(ReadBytes(out + "c.FSH"), Text("3"));
  EXPECT_EQ(ReadBytes(out + "d.fsh"), Text("4"));
  EXPECT_EQ(ArchiveContents(Zdata(1)).count("b.txt"), 0u);
  EXPECT_EQ(events.Texts(mkWarning).size(), 0u) << AllEvents();
  ExpectIndexesMatch(game.Path());
}

// Archive 2 starts with 498 files, so new0, new1 and new2 fill it to 501, and only new3 moves on
// to a newly created archive 3.
TEST_F(InstallTest, NewFilesRollOverAfterFiveHundred) {
  Files many;
  for (int i = 0; i < 498; ++i) many.push_back({"f" + std::to_string(i), Text("x")});
  test::MakeGameFolder(game.Path(), {{1, {{"a", Text("a")}}}, {2, many}});
  TTaskArray tasks;
  for (int i = 0; i < 4; ++i) tasks.push_back(Source(opAdd, "new" + std::to_string(i), "n" + std::to_string(i), Text("n")));
  TTask numbered = Source(opAdd, "numbered", "numbered", Text("5"));
  // An explicit bigNumber overrides the automatic placement, and archive 5 is created for it even
  // though archive 4 is not requested.
  numbered.bigNumber = 5;
  tasks.push_back(numbered);
  Run(tasks);

  auto two = ArchiveContents(Zdata(2));
  EXPECT_EQ(two.size(), 501u);
  EXPECT_EQ(two.count("new2"), 1u);
  EXPECT_EQ(ArchiveContents(Zdata(3)).count("new3"), 1u);
  EXPECT_EQ(ArchiveContents(Zdata(5)).count("numbered"), 1u);
  EXPECT_TRUE(Said(mkNote, "It has 498 files"));
  EXPECT_TRUE(Said(mkNote, "File will be created: zdata_03.big"));
  EXPECT_TRUE(Said(mkNote, "File will be created: zdata_05.big"));
  ExpectIndexesMatch(game.Path());
}

// With no records in the FAT at all, a new file is placed in archive 1.
TEST_F(InstallTest, AnEmptyFatFillsArchiveOne) {
  test::MakeGameFolder(game.Path(), {});
  Run({Source(opAdd, "first", "first", Text("1"))});
  EXPECT_EQ(ArchiveContents(Zdata(1))["first"], Text("1"));
  ExpectIndexesMatch(game.Path());
}

// zdata_01.bh is removed first, and the third argument to Run is false, so the run must not
// recreate it. The index check is told to skip .bh files.
TEST_F(InstallTest, DisabledBhFilesAreNotWritten) {
  std::filesystem::remove(game / "zdata_01.bh");
  Run({Source(opReplace, "a.txt", "a.txt", Text("z"))}, {}, false);
  EXPECT_FALSE(std::filesystem::exists(game / "zdata_01.bh"));
  ExpectIndexesMatch(game.Path(), false);
}

// The loose archives are passed as path, id and flag: loose.big already exists and is opened,
// while made.big, flagged 1, is created. The empty root means no game folder is mounted.
TEST_F(InstallTest, LooseArchivesAreOpenedOrCreated) {
  const std::string loose = work / "loose.big";
  const std::string made = work / "made.big";
  test::MakeArchive(loose, {{"in/loose.txt", Text("L")}, {"gone.txt", Text("G")}});
  TTaskArray tasks{Source(opReplace, "in/loose.txt", "l.txt", Text("new L")), Task(opDelete, "gone.txt"),
                   Task(opExtract, "in/loose.txt", work.Folder(), "copy.txt"),
                   Source(opAdd, "packed.txt", "p.txt", std::vector<uint8_t>(600, 'p'))};
  // A task reaches a loose archive through its bigId rather than through the FAT.
  for (TTask& t : tasks) t.bigId = "L";
  // Only packed.txt is compressed, and its 600 repeated bytes are stored as RefPack data that
  // decodes back to the original.
  tasks.back().compress = 1;
  TTask created = Source(opAdd, "x/y.txt", "y.txt", Text("Y"));
  created.bigId = "M";
  tasks.push_back(created);
  Run(tasks, {{loose, "L", 0}, {made, "M", 1}}, true, "");

  auto contents = ArchiveContents(loose);
  EXPECT_EQ(contents["in/loose.txt"], Text("new L"));
  EXPECT_EQ(contents.count("gone.txt"), 0u);
  EXPECT_TRUE(IsRefPackData(contents["packed.txt"]));
  EXPECT_EQ(RefPackDecode(contents["packed.txt"]), std::vector<uint8_t>(600, 'p'));
  EXPECT_EQ(ArchiveContents(made)["x/y.txt"], Text("Y"));
  EXPECT_EQ(ReadBytes(work / "copy.txt"), Text("L"));
  EXPECT_TRUE(Said(mkNote, "No_file_system mode"));
  EXPECT_TRUE(Said(mkDetail, "Extracting: in/loose.txt as 'copy.txt'"));
  EXPECT_TRUE(Said(mkDetail, "Creating " + made));
  // With no game folder, no FAT is built.
  EXPECT_FALSE(Said(mkHeading, "Creating new fifa.fat"));
}

}  // namespace
}  // namespace kovra
