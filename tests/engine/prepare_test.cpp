// Preparing files: FSH hash modes, compression, temporary copies, and the
// same result whatever the number of worker threads.
#include "codec/refpack.h"
#include "engine_test_support.h"

namespace kovra {
namespace {

using test::ArchiveContents;
using test::EngineTest;
using test::ExpectIndexesMatch;
using test::FshHashOf;
using test::FshImage;
using test::ReadBytes;
using test::Text;

class PrepareTest : public EngineTest {
 protected:
  void SetUp() override {
    test::MakeGameFolder(game.Path(), {{1, {{"img.fsh", FshImage("0xaaaaaaaa")}, {"t.txt", Text("t")}}}});
  }
};

// "0x" and eight lower-case hexadecimal digits.
bool IsRandomHash(const std::string& hash) {
  return hash.size() == 10 && hash.rfind("0x", 0) == 0 &&
         hash.find_first_not_of("0123456789abcdef", 2) == std::string::npos;
}

struct FshCase {
  const char* name;
  uint8_t mode;
  const char* taskHash;     // the task's fshHash as the interpreter recorded it
  const char* replaced;     // hash of the replaced img.fsh: a text, "random" or "source"
  const char* added;        // hash of the added new.fsh
};

void PrintTo(const FshCase& c, std::ostream* os) { *os << c.name; }

class FshModeTest : public PrepareTest, public ::testing::WithParamInterface<FshCase> {};

TEST_P(FshModeTest, DecidesTheHashOfReplacedAndAddedImages) {
  const FshCase& c = GetParam();
  TTask replace = Source(opReplace, "img.fsh", "img.fsh", FshImage("0x11111111"));
  TTask add = Source(opAdd, "new.fsh", "new.fsh", FshImage("0x22222222"));
  for (TTask* t : {&replace, &add}) {
    t->fshMode = c.mode;
    t->fshHash = c.taskHash;
  }
  Run({replace, add});
  auto contents = ArchiveContents(Zdata(1));
  const std::string replaced = FshHashOf(contents["img.fsh"]);
  const std::string added = FshHashOf(contents["new.fsh"]);
  auto check = [](const std::string& got, const std::string& expected, const std::string& source) {
    if (expected == "random") {
      EXPECT_TRUE(IsRandomHash(got)) << got;
      EXPECT_NE(got, source);
    } else if (expected == "source") {
      EXPECT_EQ(got, source);
    } else {
      EXPECT_EQ(got, expected);
    }
  };
  check(replaced, c.replaced, "0x11111111");
  check(added, c.added, "0x22222222");
  if (std::string(c.replaced) == "random" && std::string(c.added) == "random") {
    EXPECT_NE(replaced, added);
  }
  ExpectIndexesMatch(game.Path());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FshModeTest,
    ::testing::Values(FshCase{"Off", fshOff, "", "source", "source"},
                      FshCase{"OffWithText", fshOff, "0xfixed", "0xfixed", "0xfixed"},
                      FshCase{"RetrieveOnly", fshRetrieveOnly, "", "0xaaaaaaaa", "source"},
                      FshCase{"RetrieveAndRandom", fshRetrieveAndRandom, "", "0xaaaaaaaa", "random"},
                      FshCase{"RandomOnly", fshRandomOnly, "", "random", "random"},
                      FshCase{"GroupRandomOnly", fshGroupRandomOnly, "0xgroup001", "0xgroup001", "0xgroup001"},
                      FshCase{"GroupRetrieveAndRandom", fshGroupRetrieveAndRandom, "0xgroup001", "0xaaaaaaaa",
                              "0xgroup001"}),
    [](const ::testing::TestParamInfo<FshCase>& info) { return std::string(info.param.name); });

TEST_F(PrepareTest, RetrievedHashIsReportedAndAPackedSourceIsWrittenUnpacked) {
  const std::vector<uint8_t> image = FshImage("0x11111111");
  TTask replace = Source(opReplace, "img.fsh", "img.fsh", RefPackEncode(image));
  replace.fshMode = fshRetrieveOnly;
  Run({replace});
  const auto stored = ArchiveContents(Zdata(1))["img.fsh"];
  EXPECT_FALSE(IsRefPackData(stored));
  EXPECT_EQ(FshHashOf(stored), "0xaaaaaaaa");
  EXPECT_TRUE(Said(mkNote, "img.fsh: hash retrieved 0xaaaaaaaa"));
  EXPECT_TRUE(Said(mkNote, "Decompressing img.fsh"));
  EXPECT_TRUE(Said(mkNote, "img.fsh hashing: 0xaaaaaaaa"));
  // The source stays as it was.
  EXPECT_EQ(ReadBytes(sources / "img.fsh"), RefPackEncode(image));
}

TEST_F(PrepareTest, CompressionPacksOnceAndTheFatRecordsTheUnpackedSize) {
  const std::vector<uint8_t> plain(5000, 'q');
  TTask packMe = Source(opAdd, "plain.bin", "plain.bin", plain);
  packMe.compress = 1;
  TTask hashedAndPacked = Source(opReplace, "img.fsh", "img.fsh", FshImage("0x11111111"));
  hashedAndPacked.compress = 1;
  hashedAndPacked.fshMode = fshRandomOnly;
  TTask alreadyPacked = Source(opAdd, "packed.bin", "packed.bin", RefPackEncode(plain));
  alreadyPacked.compress = 1;
  Run({packMe, hashedAndPacked, alreadyPacked});

  auto contents = ArchiveContents(Zdata(1));
  EXPECT_EQ(RefPackDecode(contents["plain.bin"]), plain);
  EXPECT_TRUE(IsRefPackData(contents["img.fsh"]));
  EXPECT_TRUE(IsRandomHash(FshHashOf(contents["img.fsh"])));
  // Packed data is not packed a second time.
  EXPECT_EQ(contents["packed.bin"], RefPackEncode(plain));
  EXPECT_TRUE(Said(mkNote, "packed.bin is already RefPack-compressed; it is written as it is"));
  TfifaFAT fat(game / "fifa.fat", "fifa10");
  fat.Load();
  const TFatEntry& record = fat.Entries[static_cast<size_t>(fat.FindByName("plain.bin"))];
  EXPECT_EQ(record.size, 5000u);
  EXPECT_EQ(record.compressed, 1);
  ExpectIndexesMatch(game.Path());
}

TEST_F(PrepareTest, TheResultDoesNotDependOnTheNumberOfThreads) {
  auto runWith = [&](unsigned count) {
    test::MakeGameFolder(game.Path(), {{1, {{"img.fsh", FshImage("0xaaaaaaaa")}}}});
    // The first run's .bh file would be kept as it is ("unchanged") by the second.
    std::filesystem::remove(game / "zdata_01.bh");
    TTaskArray tasks;
    for (int i = 0; i < 12; ++i) {
      std::vector<uint8_t> data(3000 + 97 * i, static_cast<uint8_t>('a' + i));
      TTask t = Source(opAdd, "f" + std::to_string(i) + ".fsh", "f" + std::to_string(i) + ".fsh",
                       i % 3 == 0 ? FshImage("0x1", static_cast<uint8_t>(i)) : data);
      t.compress = i % 2;
      t.fshMode = fshGroupRandomOnly;
      t.fshHash = "0xgroup";
      tasks.push_back(t);
    }
    threads = count;
    events.events.clear();
    Run(tasks);
    return std::make_pair(ReadBytes(Zdata(1)), AllEvents());
  };
  const auto one = runWith(1);
  const auto four = runWith(4);
  EXPECT_EQ(one.first, four.first);
  EXPECT_EQ(one.second, four.second);
}

// The segments of all files share one queue; each file is still packed as
// RefPackEncode packs it alone, whatever the segments' order and length.
TEST_F(PrepareTest, FilesCutIntoSegmentsOnSharedThreadsArePackedAsAlone) {
  std::vector<std::vector<uint8_t>> inputs;
  TTaskArray tasks;
  uint32_t seed = 7;
  for (size_t size : {0u, 900u, 3000u, 25000u, 60000u}) {
    std::vector<uint8_t> data(size);
    // Words from a small vocabulary: matches of many lengths and distances
    // that cross the segments' edges.
    for (size_t k = 0; k < size; ++k) {
      seed = seed * 1103515245u + 12345u;
      data[k] = static_cast<uint8_t>('a' + (seed >> 16) % (k % 4000 < 2000 ? 4 : 20));
    }
    const std::string name = "s" + std::to_string(size) + ".bin";
    TTask t = Source(opAdd, name, name, data);
    t.compress = 1;
    tasks.push_back(t);
    inputs.push_back(std::move(data));
  }
  threads = 3;
  segmentLength = 1000;
  Run(tasks);
  auto contents = ArchiveContents(Zdata(1));
  for (const auto& data : inputs) {
    EXPECT_EQ(contents["s" + std::to_string(data.size()) + ".bin"], RefPackEncode(data)) << data.size();
  }
}

TEST_F(PrepareTest, TemporaryCopiesLiveInAPrivateFolderThatIsRemoved) {
  // A file named like a temporary copy in the current folder is not ours.
  test::WriteFile(work / "~fsc1_0", Text("not mine"));
  TTask packMe = Source(opAdd, "p.bin", "p.bin", std::vector<uint8_t>(800, 'z'));
  packMe.compress = 1;
  {
    auto engine = NewEngine(Root());
    engine->Mount();
    engine->MountBigs({});
    engine->ProcessTasks({packMe});
    ASSERT_EQ(engine->TempFiles.Count(), 1u);
    const std::string folder = engine->TempFiles.Folder();
#ifndef _WIN32  // on Windows the folder is private through its access list, which this does not show
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
#endif
    EXPECT_TRUE(std::filesystem::exists(folder + "~fsc1_0"));
    // Ending without applying (an error path) still removes the copies.
  }
  EXPECT_EQ(test::FolderNames(work.Path()), std::vector<std::string>{"~fsc1_0"});
  EXPECT_EQ(ReadBytes(work / "~fsc1_0"), Text("not mine"));
  Run({packMe});
  EXPECT_EQ(test::FolderNames(work.Path()), std::vector<std::string>{"~fsc1_0"});
}

}  // namespace
}  // namespace kovra
