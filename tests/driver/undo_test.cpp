// Taking installs back: the folder's history of runs, -undo, -history and
// their limits, on a game folder changed in place and rewritten compactly,
// and on a loose archive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"
#include "folder_snapshot.h"
#include "../engine/game_folder.h"
#include "platform/system_text.h"

namespace kovra {
namespace {

using test::Bytes;
using test::ReadBytes;
using test::ReadText;
using test::Restore;
using test::Snapshot;
using test::Take;
using test::TempDir;
using test::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kStoppedExitCode = 86;

struct InstallWay {
  const char* name;
  std::vector<std::string> options;
};
void PrintTo(const InstallWay& way, std::ostream* out) { *out << way.name; }

// Two archives with their FAT and .bh files. The first mod replaces a file
// in place, grows another, adds one (a long name that pushes the directory
// into the data) and deletes one; the second changes some of the same files
// again and adds an archive of its own.
class UndoTest : public ::testing::TestWithParam<InstallWay> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(work / "game");
    std::filesystem::create_directories(work / "mod");
    test::MakeGameFolder(work / "game", {{1, {{"a1.txt", Bytes(3000, 1)}, {"a2.txt", Bytes(5000, 2)},
                                              {"a3.txt", Bytes(700, 3)}}},
                                         {2, {{"b1.txt", Bytes(400, 4)}, {"b2.txt", Bytes(9000, 5)}}}});
    WriteFile(work / "mod/a2.txt", Bytes(4100, 9));
    WriteFile(work / "mod/b1.txt", Bytes(6000, 10));
    WriteFile(work / "mod/new.txt", Bytes(3500, 11));
    WriteFile(work / "mod/again.txt", Bytes(8000, 12));
    WriteFile(work / "first.txt", "mountfs game\r\n-r a2.txt, mod\\a2.txt\r\n-r b1.txt, mod\\b1.txt\r\n"
                                  "-a|2 " + std::string(250, 'n') + ".txt, mod\\new.txt" KOVRA_LINE_END "-del a3.txt" KOVRA_LINE_END);
    WriteFile(work / "second.txt", "mountfs game\r\n-r a2.txt, mod\\again.txt\r\n-a|3 extra.txt, mod\\new.txt\r\n"
                                   "-del b2.txt" KOVRA_LINE_END);
    before = Take(work / "game");
  }

  test::ProgramResult Kovra(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = env;
    all.push_back("WINEPREFIX=" + work.Path());
    return test::RunKovra(work.Path(), args, all);
  }
  test::ProgramResult Install(const std::string& script) {
    std::vector<std::string> args{script};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    return Kovra(args);
  }
  std::string Log() const { return ReadText(work / "kovra0.log"); }
  bool HistoryExists() const { return test::HoldsHistoryRecords(work / "game"); }

  TempDir work;
  Snapshot before;
};

TEST_P(UndoTest, TwoInstallsAndTwoUndosGiveBackEachFolderByteForByte) {
  ASSERT_EQ(Install("first.txt").exitCode, 0) << Log();
  const Snapshot afterFirst = Take(work / "game");
  ASSERT_NE(afterFirst, before);
  EXPECT_THAT(Log(), HasSubstr("kovra -undo "));
  ASSERT_EQ(Install("second.txt").exitCode, 0) << Log();
  test::ExpectIndexesMatch(work / "game");
  ASSERT_NE(Take(work / "game"), afterFirst);

  auto listed = Kovra({"-history", "game"});
  ASSERT_EQ(listed.exitCode, 0) << listed.out;
  const size_t second = listed.out.find("second.txt"), first = listed.out.find("first.txt");
  ASSERT_NE(second, std::string::npos) << listed.out;
  ASSERT_NE(first, std::string::npos) << listed.out;
  EXPECT_LT(second, first) << "newest first: " << listed.out;
  EXPECT_THAT(listed.out, HasSubstr("created: zdata_03.big"));
  EXPECT_THAT(listed.out, HasSubstr("history holds"));

  auto undo = Kovra({"-undo", "game"});
  ASSERT_EQ(undo.exitCode, 0) << undo.out << Log();
  EXPECT_EQ(test::Differences(Take(work / "game"), afterFirst), "");
  EXPECT_FALSE(std::filesystem::exists(work / "game/zdata_03.big"));
  undo = Kovra({"-undo", work / "game/zdata_01.big"});  // an archive names its folder
  ASSERT_EQ(undo.exitCode, 0) << undo.out << Log();
  EXPECT_EQ(test::Differences(Take(work / "game", true), before), "");
  EXPECT_FALSE(HistoryExists());

  auto nothing = Kovra({"-undo", "game"});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_THAT(nothing.out + nothing.err, HasSubstr("There is no run to undo"));
}

// Whatever changed a file since the run - a byte of what it wrote, its
// length, a file put in place whole - the undo names it and changes nothing.
TEST_P(UndoTest, UndoAfterAHandChangeIsRefusedAndChangesNothing) {
  struct HandChange {
    const char* what;
    std::string file;
    std::function<void(const std::string&)> change;
  };
  const std::vector<HandChange> changes = {
      {"a byte the run wrote", "zdata_02.big",
       [](const std::string& path) {
         std::vector<uint8_t> bytes = ReadBytes(path);
         bytes[bytes.size() - 10] ^= 0xFF;
         WriteFile(path, bytes);
       }},
      {"a byte added at the end", "zdata_01.big",
       [](const std::string& path) {
         std::vector<uint8_t> bytes = ReadBytes(path);
         bytes.push_back(0);
         WriteFile(path, bytes);
       }},
      {"the FAT rewritten", "fifa.fat",
       [](const std::string& path) {
         std::vector<uint8_t> bytes = ReadBytes(path);
         bytes.back() ^= 1;
         WriteFile(path, bytes);
       }},
  };
  for (const HandChange& change : changes) {
    Restore(work / "game", before);
    ASSERT_EQ(Install("first.txt").exitCode, 0) << Log();
    change.change(work / ("game/" + change.file));
    const Snapshot changed = Take(work / "game", true);
    auto undo = Kovra({"-undo", "game"});
    EXPECT_EQ(undo.exitCode, 1) << change.what;
    EXPECT_THAT(undo.out + undo.err, HasSubstr(change.file + " has changed since that run")) << change.what;
    EXPECT_THAT(undo.out + undo.err, HasSubstr("nothing was changed")) << change.what;
    EXPECT_THAT(undo.out + undo.err, HasSubstr("kovra -history " + work / "game")) << change.what;
    EXPECT_EQ(test::Differences(Take(work / "game", true), changed), "") << change.what;
  }
}

// An old version in the history that is not what was set aside is never
// put back: the undo names it and changes nothing.
TEST_P(UndoTest, DamagedOldVersionIsRefused) {
  ASSERT_EQ(Install("first.txt").exitCode, 0) << Log();
  std::string kept;
  for (const auto& item : std::filesystem::directory_iterator(work / "game/~kovra-history/1")) {
    if (item.path().filename().string().ends_with("-fifa.fat")) kept = item.path().string();
  }
  ASSERT_FALSE(kept.empty());
  std::vector<uint8_t> garbage = ReadBytes(kept);
  for (uint8_t& byte : garbage) byte ^= 0x5A;
  WriteFile(kept, garbage);
  const Snapshot damaged = Take(work / "game", true);
  auto undo = Kovra({"-undo", "game"});
  EXPECT_EQ(undo.exitCode, 1);
  EXPECT_THAT(undo.out + undo.err, HasSubstr("the old version of " + work / "game/fifa.fat"));
  EXPECT_THAT(undo.out + undo.err, HasSubstr(kept + ", is damaged"));
  EXPECT_EQ(test::Differences(Take(work / "game", true), damaged), "");
}

// A preview of an undo or of dropping the history runs the checks, says
// what it would do and changes nothing, history included.
TEST_P(UndoTest, PreviewOfUndoAndClearChangesNothing) {
  ASSERT_EQ(Install("first.txt").exitCode, 0) << Log();
  ASSERT_EQ(Install("second.txt").exitCode, 0) << Log();
  const Snapshot installed = Take(work / "game", true);
  auto preview = Kovra({"-undo", "game", "-preview"});
  EXPECT_EQ(preview.exitCode, 0) << preview.out;
  EXPECT_THAT(preview.out, HasSubstr("Would remove, as the run created it: zdata_03.big"));
  EXPECT_THAT(preview.out, HasSubstr("Would drop history record 2"));
  EXPECT_THAT(preview.out, HasSubstr("Preview only"));
  EXPECT_EQ(test::Differences(Take(work / "game", true), installed), "");
  auto clear = Kovra({"-history", "game", "-clear", "-preview"});
  EXPECT_EQ(clear.exitCode, 0) << clear.out;
  EXPECT_THAT(clear.out, HasSubstr("Would drop 2 runs"));
  EXPECT_EQ(test::Differences(Take(work / "game", true), installed), "");

  // The preview refuses what the undo would refuse.
  std::vector<uint8_t> fat = ReadBytes(work / "game/fifa.fat");
  fat.back() ^= 1;
  WriteFile(work / "game/fifa.fat", fat);
  EXPECT_EQ(Kovra({"-undo", "game", "-preview"}).exitCode, 1);
}

// The undo is a run like any other: stopped after any write or rename, the
// next run leaves the folder (history included) as before or after the undo.
TEST_P(UndoTest, UndoStoppedAnywhereEndsBeforeOrAfterIt) {
  ASSERT_EQ(Install("first.txt").exitCode, 0) << Log();
  ASSERT_EQ(Install("second.txt").exitCode, 0) << Log();
  const Snapshot installed = Take(work / "game", true);
  ASSERT_EQ(Kovra({"-undo", "game"}).exitCode, 0) << Log();
  const Snapshot undone = Take(work / "game", true);
  int stops = 0, kept = 0, finished = 0;
  for (int n = 1; n < 500; ++n) {
    Restore(work / "game", installed);
    auto run = Kovra({"-undo", "game"}, {"KOVRA_STOP_AFTER_WRITES=" + std::to_string(n)});
    if (run.exitCode != kStoppedExitCode) {
      ASSERT_EQ(run.exitCode, 0) << run.out << Log();
      break;
    }
    ++stops;
    ASSERT_EQ(Kovra({"-history", "game"}).exitCode, 0) << Log();
    const Snapshot now = Take(work / "game", true);
    kept += now == installed;
    finished += now == undone;
    ASSERT_TRUE(now == installed || now == undone)
        << "stopped after " << n << " steps: " << test::Differences(now, installed) << " / "
        << test::Differences(now, undone) << "\n" << Log();
  }
  EXPECT_GT(stops, 5);
  EXPECT_GT(kept, 0);
  EXPECT_GT(finished, 0);

  // A step that fails (a full disk) ends the undo with exit code 1; the
  // folder is as before it, or, past its commit, as after it once looked at.
  int failures = 0;
  for (int n = 1; n < 500; ++n) {
    Restore(work / "game", installed);
    auto run = Kovra({"-undo", "game"}, {"KOVRA_FAIL_AT_WRITE=" + std::to_string(n)});
    if (run.exitCode == 0) break;
    ++failures;
    ASSERT_EQ(run.exitCode, 1) << "step " << n << ": " << run.out << Log();
    ASSERT_EQ(Kovra({"-history", "game"}).exitCode, 0) << Log();
    const Snapshot now = Take(work / "game", true);
    ASSERT_TRUE(now == installed || now == undone) << "failed at step " << n << "\n" << Log();
  }
  EXPECT_GT(failures, 5);
}

// An install stopped anywhere, once the next run has looked at the folder,
// either left nothing to undo or left a whole record that the undo takes back.
TEST_P(UndoTest, InstallStoppedAnywhereKeepsAWholeHistoryOrNone) {
  ASSERT_EQ(Install("first.txt").exitCode, 0) << Log();
  const Snapshot installed = Take(work / "game");
  int undone = 0;
  for (int n = 1; n < 2000; ++n) {
    Restore(work / "game", before);
    std::vector<std::string> args{"first.txt"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    if (Kovra(args, {"KOVRA_STOP_AFTER_WRITES=" + std::to_string(n)}).exitCode != kStoppedExitCode) break;
    ASSERT_EQ(Kovra({"-history", "game"}).exitCode, 0) << Log();
    const Snapshot now = Take(work / "game");
    if (now == before) {
      EXPECT_FALSE(HistoryExists()) << "after " << n;
      continue;
    }
    ASSERT_EQ(test::Differences(now, installed), "") << "stopped after " << n << " steps\n" << Log();
    auto undo = Kovra({"-undo", "game"});
    ASSERT_EQ(undo.exitCode, 0) << "stopped after " << n << " steps: " << undo.out << Log();
    EXPECT_EQ(test::Differences(Take(work / "game", true), before), "") << "stopped after " << n << " steps";
    ++undone;
  }
  EXPECT_GT(undone, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, UndoTest,
                         ::testing::Values(InstallWay{"InPlace", {}}, InstallWay{"Compact", {"-freespace=0"}}),
                         [](const auto& info) { return std::string(info.param.name); });

class HistoryTest : public ::testing::Test {
 protected:
  test::ProgramResult Kovra(const std::vector<std::string>& args) {
    return test::RunKovra(work.Path(), args, {"WINEPREFIX=" + work.Path()});
  }
  std::string Log() const { return ReadText(work / "kovra0.log"); }
  TempDir work;
};

// A loose archive keeps its history in its own folder; an install cut short
// as its history is kept still ends with the record whole.
TEST_F(HistoryTest, LooseArchiveLimitsAndClear) {
  std::filesystem::create_directories(work / "loose");
  WriteFile(work / "a.txt", Bytes(2000, 1));
  WriteFile(work / "b.txt", Bytes(3000, 2));
  WriteFile(work / "c.txt", Bytes(4000, 3));
  ASSERT_EQ(Kovra({"-createbig", work / "loose/x.big", work / "a.txt"}).exitCode, 0) << Log();
  const Snapshot created = Take(work / "loose");
  WriteFile(work / "two.xml",
            "<?xml version=\"1.0\"?><xmlconfig><history><runs>2</runs></history></xmlconfig>");
  ASSERT_EQ(Kovra({"-a", work / "loose/x.big", work / "b.txt", "-config=two.xml"}).exitCode, 0) << Log();
  const Snapshot withB = Take(work / "loose");
  ASSERT_EQ(Kovra({"-a", work / "loose/x.big", work / "c.txt", "-config=two.xml"}).exitCode, 0) << Log();
  EXPECT_THAT(Log(), HasSubstr("Dropped history record 1"));
  EXPECT_THAT(Log(), HasSubstr("keeps the last 2 runs"));

  auto listed = Kovra({"-history", work / "loose/x.big"});
  EXPECT_THAT(listed.out, HasSubstr("c.txt"));
  EXPECT_THAT(listed.out, Not(HasSubstr("-createbig")));
  ASSERT_EQ(Kovra({"-undo", work / "loose/x.big"}).exitCode, 0) << Log();
  EXPECT_EQ(test::Differences(Take(work / "loose"), withB), "");
  ASSERT_EQ(Kovra({"-undo", work / "loose/"}).exitCode, 0) << Log();
  EXPECT_EQ(test::Differences(Take(work / "loose"), created), "");
  EXPECT_EQ(Kovra({"-undo", work / "loose/"}).exitCode, 1);  // the creation was dropped by the limit

  // No bytes allowed: every record is dropped at once, and said so.
  WriteFile(work / "none.xml",
            "<?xml version=\"1.0\"?><xmlconfig><history><megabytes>0</megabytes></history></xmlconfig>");
  ASSERT_EQ(Kovra({"-a", work / "loose/x.big", work / "b.txt", "-config=none.xml"}).exitCode, 0) << Log();
  EXPECT_THAT(Log(), HasSubstr("keeps at most 0 MB"));
  EXPECT_THAT(Kovra({"-history", work / "loose/"}).out, HasSubstr("No runs are kept"));

  ASSERT_EQ(Kovra({"-a", work / "loose/x.big", work / "c.txt"}).exitCode, 0) << Log();
  auto cleared = Kovra({"-history", work / "loose/", "-clear"});
  EXPECT_EQ(cleared.exitCode, 0) << cleared.out;
  EXPECT_THAT(Log(), HasSubstr("Dropped 1 run"));
  EXPECT_FALSE(test::HoldsHistoryRecords(work / "loose"));
}

// The operations that write one file beside an archive are runs like the
// others; the undo of a script names the immediate commands it did not take
// back.
TEST_F(HistoryTest, ArchiveOperationsAndImmediateCommands) {
  std::filesystem::create_directories(work / "loose");
  WriteFile(work / "a.txt", Bytes(2000, 1));
  WriteFile(work / "b.txt", Bytes(3000, 2));
  ASSERT_EQ(Kovra({"-createbig", work / "loose/x.big", work / "a.txt"}).exitCode, 0) << Log();
  ASSERT_EQ(Kovra({"-a", work / "loose/x.big", work / "b.txt"}).exitCode, 0) << Log();
  ASSERT_EQ(Kovra({"-del", work / "loose/x.big", "a.txt", "-freespace=100"}).exitCode, 0) << Log();
  const Snapshot gapped = Take(work / "loose");
  ASSERT_EQ(Kovra({"-makeover", work / "loose/x.big"}).exitCode, 0) << Log();
  ASSERT_LT(ReadBytes(work / "loose/x.big").size(), gapped.at("x.big").size());
  ASSERT_EQ(Kovra({"-makebh", work / "loose/x.big"}).exitCode, 0) << Log();
  ASSERT_TRUE(std::filesystem::exists(work / "loose/x.bh"));
  auto listed = Kovra({"-history", work / "loose/"});
  EXPECT_THAT(listed.out, HasSubstr("created: x.bh"));
  ASSERT_EQ(Kovra({"-undo", work / "loose/"}).exitCode, 0) << Log();
  ASSERT_EQ(Kovra({"-undo", work / "loose/"}).exitCode, 0) << Log();
  EXPECT_EQ(test::Differences(Take(work / "loose"), gapped), "");

  WriteFile(work / "s.txt", "mkdir " + work / "made" + "\r\nmountbig " + work / "loose/x.big" + ", x\r\n-a c.txt, " +
                                work / "b.txt" + ", x" KOVRA_LINE_END);
  ASSERT_EQ(Kovra({"s.txt"}).exitCode, 0) << Log();
  auto undo = Kovra({"-undo", work / "loose/"});
  EXPECT_EQ(undo.exitCode, 0) << undo.out;
  EXPECT_THAT(undo.out, HasSubstr("Not undone: the immediate command \"mkdir " + work / "made"));
  EXPECT_TRUE(std::filesystem::exists(work / "made"));
  EXPECT_EQ(test::Differences(Take(work / "loose"), gapped), "");
}

// A record damaged on the disk stops the undo and the listing with a message
// that names it and the way out; clearing the history still works.
TEST_F(HistoryTest, DamagedRecordIsNamedAndCanBeCleared) {
  std::filesystem::create_directories(work / "loose");
  WriteFile(work / "a.txt", Bytes(2000, 1));
  ASSERT_EQ(Kovra({"-createbig", work / "loose/x.big", work / "a.txt"}).exitCode, 0) << Log();
  std::filesystem::resize_file(work / "loose/~kovra-history/1/journal", 40);
  for (const char* operation : {"-undo", "-history"}) {
    auto run = Kovra({operation, work / "loose/"});
    EXPECT_EQ(run.exitCode, 1) << operation;
    EXPECT_THAT(run.out + run.err, HasSubstr("History record 1 of ")) << operation;
    EXPECT_THAT(run.out + run.err, HasSubstr("-clear drops the history")) << operation;
  }
  EXPECT_TRUE(std::filesystem::exists(work / "loose/x.big"));
  EXPECT_EQ(Kovra({"-history", work / "loose/", "-clear"}).exitCode, 0) << Log();
  EXPECT_FALSE(test::HoldsHistoryRecords(work / "loose"));
}

// A run that created an archive or a whole file system is taken back by
// removing what it made: nothing of it stays, and -history lists it as
// created.
TEST_F(HistoryTest, UndoOfACreationRemovesWhatItMade) {
  WriteFile(work / "a.txt", Bytes(2000, 1));
  struct Creation {
    std::vector<std::string> args;
    std::string folder;
    std::string created;
  };
  const std::vector<Creation> creations = {
      {{"-createbig", work / "one/x.big", work / "a.txt"}, work / "one", "x.big"},
      {{"-createbig", work / "two/y.big"}, work / "two", "y.big"},
      {{"-createfs", work / "three", work / "a.txt"}, work / "three", "fifa.fat"},
  };
  for (const Creation& creation : creations) {
    SCOPED_TRACE(creation.args[1]);
    std::filesystem::create_directories(creation.folder);
    ASSERT_EQ(Kovra(creation.args).exitCode, 0) << Log();
    ASSERT_TRUE(std::filesystem::exists(creation.folder + "/" + creation.created));
    EXPECT_THAT(Kovra({"-history", creation.folder}).out, ::testing::ContainsRegex("created: .*" + creation.created));
    ASSERT_EQ(Kovra({"-undo", creation.folder}).exitCode, 0) << Log();
    EXPECT_EQ(test::Names(Take(creation.folder, true)), "");
  }
}

TEST_F(HistoryTest, MistakesAreFatal) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-undo"}, "-undo is missing its argument <dir or archive>"},
      {{"-undo", "missing"}, "Folder or archive not found: missing"},
      {{"-history", ".", "-clean"}, "Unknown option '-clean'; did you mean '-clear'?"},
  };
  for (const auto& [args, message] : cases) {
    auto run = Kovra(args);
    EXPECT_EQ(run.exitCode, 1) << args[0];
    EXPECT_THAT(run.out + run.err + Log(), HasSubstr(message));
  }
}

}  // namespace
}  // namespace kovra
