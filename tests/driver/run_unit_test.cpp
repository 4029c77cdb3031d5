// A run is one unit: two runs on one folder take turns and both land; a run
// whose files cannot all be written or put in place changes nothing; a run
// over two folders lands in both or in neither; recovery never completes a
// run whose files are gone, and -fix repairs such a folder.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "platform/file_stream.h"
#include "support/run_program.h"
#include "transaction/journal_format.h"
#include "folder_snapshot.h"
#include "platform/system_text.h"

namespace kovra::test {
namespace {

constexpr int kStoppedExitCode = 86;

class RunUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(work / "game");
    std::filesystem::create_directories(work / "mod");
    std::filesystem::create_directories(work / "loose");
    MakeGameFolder(work / "game", {{1, {{"a1.txt", Bytes(3000, 1)}, {"a2.txt", Bytes(5000, 2)}}},
                                   {2, {{"b1.txt", Bytes(400, 4)}, {"b2.txt", Bytes(9000, 5)}}},
                                   {3, {{"c1.txt", Bytes(1200, 6)}, {"c2.txt", Bytes(2500, 7)}}}});
    MakeArchive(work / "loose/x.big", {{"x1.txt", Bytes(700, 12)}});
    WriteFile(work / "mod/a2.txt", Bytes(4100, 9));   // fits: in place
    WriteFile(work / "mod/b1.txt", Bytes(6000, 10));  // grows: the archive is rewritten
    WriteFile(work / "mod/new.txt", Bytes(3500, 11));
    WriteFile(work / "mod/x1.txt", Bytes(5000, 13));
    WriteFile(work / "install.txt",
              "mountfs game" KOVRA_LINE_END "-r a2.txt, mod\\a2.txt" KOVRA_LINE_END "-r b1.txt, mod\\b1.txt" KOVRA_LINE_END "-a|3 new.txt, mod\\new.txt" KOVRA_LINE_END
              "-del c2.txt" KOVRA_LINE_END);
    // Indexes beside every archive from the start, so that a run replaces them.
    ASSERT_EQ(Kovra({"-fix", "game"}).exitCode, 0) << Log();
    before = Take(work / "game");
    looseBefore = Take(work / "loose");
  }

  ProgramResult Kovra(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = env;
    all.push_back("WINEPREFIX=" + work.Path());
    return RunKovra(work.Path(), args, all);
  }
  // Every log of the folder, the newest last.
  std::string Log() const {
    std::string text;
    for (int n = 0; FileExists(work / ("kovra" + std::to_string(n) + ".log")); ++n) {
      text += ReadText(work / ("kovra" + std::to_string(n) + ".log"));
    }
    return text;
  }
  void ClearLogs() {
    for (int n = 0; std::filesystem::remove(work / ("kovra" + std::to_string(n) + ".log")); ++n) {
    }
  }
  Snapshot After() {
    Restore(work / "game", before);
    EXPECT_EQ(Kovra({"install.txt"}).exitCode, 0) << Log();
    Snapshot after = Take(work / "game");
    Restore(work / "game", before);
    return after;
  }

  TempDir work;
  Snapshot before, looseBefore;
};

TEST_F(RunUnitTest, OverlappingInstallsTakeTurnsAndBothLand) {
  std::filesystem::create_directories(work / "mod2");
  WriteFile(work / "mod2/other.txt", Bytes(2'000'000, 21));
  WriteFile(work / "mod2/a1.txt", Bytes(2900, 22));
  WriteFile(work / "second.txt", "mountfs game\r\n-r a1.txt, mod2\\a1.txt\r\n-a|2 other.txt, mod2\\other.txt\r\n");
  bool waited = false;
  for (int offsetMs : {0, 5, 15, 40, 80, 150}) {
    SCOPED_TRACE(offsetMs);
    Restore(work / "game", before);
    ClearLogs();
    ProgramResult first, second;
    std::thread a([&] { first = Kovra({"install.txt"}); });
    std::thread b([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(offsetMs));
      second = Kovra({"second.txt"});
    });
    a.join();
    b.join();
    EXPECT_EQ(first.exitCode, 0) << first.out;
    EXPECT_EQ(second.exitCode, 0) << second.out;
    ExpectIndexesMatch(work / "game");
    auto one = ArchiveContents(work / ("game/" + ZdataName(1)));
    EXPECT_EQ(one["a1.txt"], Bytes(2900, 22));
    EXPECT_EQ(one["a2.txt"], Bytes(4100, 9));
    EXPECT_EQ(ArchiveContents(work / ("game/" + ZdataName(2)))["other.txt"], Bytes(2'000'000, 21));
    EXPECT_EQ(ArchiveContents(work / ("game/" + ZdataName(3)))["new.txt"], Bytes(3500, 11));
    const std::string log = Log();
    const std::string waiting = "Waiting for another kovra run to finish with ";
    if (log.find(waiting) != std::string::npos) {
      waited = true;
      EXPECT_EQ(log.find(waiting), log.rfind(waiting)) << "said more than once: " << log;
    }
  }
  EXPECT_TRUE(waited) << "no run ever had to wait for the other";
}

// Every durable step of a real install fails in turn (as a full disk
// would): before the commit point the run changes nothing and ends with
// exit code 1; after it, the run finishes its own work and ends with 0.
// Either way nothing of the run is left in the folder, and the next run
// finds nothing to recover.
TEST_F(RunUnitTest, FailureAtAnyStepLeavesTheFolderBeforeOrAfter) {
  const Snapshot after = After();
  int failedBefore = 0, failedAfter = 0;
  for (int n = 1; n < 2000; ++n) {
    Restore(work / "game", before);
    ClearLogs();
    auto run = Kovra({"install.txt"}, {"KOVRA_FAIL_AT_WRITE=" + std::to_string(n)});
    const Snapshot now = Take(work / "game");
    if (run.exitCode == 0 && Log().find("No space left on device") == std::string::npos) {
      EXPECT_EQ(now, after) << "step " << n;
      break;
    }
    if (run.exitCode == 0) {
      ++failedAfter;
      ASSERT_EQ(Differences(now, after), "") << "failed at step " << n << "\n" << Log();
    } else {
      ++failedBefore;
      ASSERT_EQ(run.exitCode, 1) << "step " << n << ": " << run.out << Log();
      ASSERT_EQ(Differences(now, before), "") << "failed at step " << n << "\n" << Log();
    }
    ASSERT_EQ(Kovra({"-l", "game", "list.txt"}).exitCode, 0) << Log();
    EXPECT_EQ(Log().find("interrupted run"), std::string::npos) << "step " << n << "\n" << Log();
  }
  EXPECT_GT(failedBefore, 10);
  EXPECT_GT(failedAfter, 3);
}

// The run is in place but its history record cannot be made whole (the
// record's final name is taken by a file, which only shows after the commit):
// a warning says that the run cannot be undone, exit code 2; the next run
// drops what was meant for the record.
TEST_F(RunUnitTest, HistoryThatCannotBeKeptEndsWithTwo) {
  const Snapshot after = After();
  std::filesystem::remove_all(work / "game/~kovra-history");
  std::filesystem::create_directories(work / "game/~kovra-history");
  WriteFile(work / "game/~kovra-history/1", "in the way");
  ClearLogs();
  auto run = Kovra({"install.txt"});
  EXPECT_EQ(run.exitCode, 2) << run.out << Log();
  EXPECT_NE(Log().find("this run cannot be undone"), std::string::npos) << Log();
  ClearLogs();
  ASSERT_EQ(Kovra({"-l", "game", "list.txt"}).exitCode, 0) << Log();
  EXPECT_NE(Log().find("can no longer be undone"), std::string::npos) << Log();
  EXPECT_EQ(Differences(Take(work / "game"), after), "");
}

// Files the run cannot put in place end it before the commit point, each
// named: nothing changes.
TEST_F(RunUnitTest, TargetThatCannotBeReplacedChangesNothing) {
  struct Case {
    const char* name;
    const char* target;
    std::function<bool(const std::string&)> block;  // false: not possible here
    std::function<void(const std::string&)> unblock;
  };
  const std::vector<Case> cases = {
      {"immutable FAT", "fifa.fat",
       [](const std::string& path) { return std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0; },
       [](const std::string& path) { std::system(("chattr -i '" + path + "' 2>/dev/null").c_str()); }},
      {"immutable .bh", "zdata_03.bh",
       [](const std::string& path) { return std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0; },
       [](const std::string& path) { std::system(("chattr -i '" + path + "' 2>/dev/null").c_str()); }},
      {"a folder in place of a .bh", "zdata_02.bh",
       [](const std::string& path) {
         std::filesystem::remove(path);
         std::filesystem::create_directories(path + "/inside");
         return true;
       },
       [](const std::string& path) { std::filesystem::remove_all(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore(work / "game", before);
    ClearLogs();
    const std::string path = work / (std::string("game/") + c.target);
    if (!c.block(path)) {
      std::cout << "[  SKIPPED ] " << c.name << ": chattr +i is not available here (needs root and ext4)\n";
      continue;
    }
    const Snapshot blocked = Take(work / "game");
    auto run = Kovra({"install.txt"});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_TRUE(Take(work / "game") == blocked) << Differences(Take(work / "game"), blocked) << "\n" << Log();
    EXPECT_NE(Log().find("Cannot replace " + path), std::string::npos) << Log();
    // The next run finds nothing to recover.
    EXPECT_EQ(Kovra({"-l", "game", "list.txt"}).exitCode, 0) << Log();
    EXPECT_TRUE(Take(work / "game") == blocked) << Differences(Take(work / "game"), blocked);
    c.unblock(path);
  }
}

TEST_F(RunUnitTest, ArchiveHeldByAnotherProgramIsFatal) {
  // The folder is compared once the archive is let go: while it is held
  // exclusively, Windows lets nobody read it, this test included.
  auto run = [&] {
    FileStream held(work / ("game/" + ZdataName(2)), OpenMode::ReadWrite, Share::Exclusive);
    return Kovra({"install.txt"});
  }();
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_EQ(Take(work / "game"), before) << Log();
  EXPECT_NE(Log().find(ZdataName(2) + ": Cannot open " + work / ("game/" + ZdataName(2)) +
                       ": it is in use by another process"),
            std::string::npos)
      << Log();
}

// A run over a game folder and a loose archive elsewhere, stopped after any
// step: once both folders were looked at, both are as before or both after,
// with no journal, old version or commit decision file left in either.
TEST_F(RunUnitTest, RunOverTwoFoldersLandsInBothOrNeither) {
  WriteFile(work / "install.txt",
            "mountfs game" KOVRA_LINE_END "mountbig loose\\x.big, big01" KOVRA_LINE_END "-r b1.txt, mod\\b1.txt" KOVRA_LINE_END
            "-r x1.txt, mod\\x1.txt, big01" KOVRA_LINE_END);
  const Snapshot after = After();
  ASSERT_EQ(Kovra({"install.txt"}).exitCode, 0);
  const Snapshot looseAfter = Take(work / "loose");
  ASSERT_NE(looseAfter, looseBefore);
  struct Way {
    const char* variable;
    int exitCode;  // of a run that did not get through
  };
  for (const Way way : {Way{"KOVRA_STOP_AFTER_WRITES=", kStoppedExitCode}, Way{"KOVRA_FAIL_AT_WRITE=", 1}}) {
    SCOPED_TRACE(way.variable);
    int undone = 0, completed = 0;
    for (int n = 1; n < 2000; ++n) {
      Restore(work / "game", before);
      Restore(work / "loose", looseBefore);
      ClearLogs();
      const int code = Kovra({"install.txt"}, {way.variable + std::to_string(n)}).exitCode;
      if (code == 0 && Log().find("No space left on device") == std::string::npos) break;
      ASSERT_TRUE(code == 0 || code == way.exitCode) << "step " << n << ": " << code << "\n" << Log();
      // The loose folder first: its journal's decision lies in the game folder.
      ASSERT_EQ(Kovra({"-l", work / "loose/x.big", "list.txt"}).exitCode, 0) << Log();
      ASSERT_EQ(Kovra({"-l", "game", "list.txt"}).exitCode, 0) << Log();
      const Snapshot game = Take(work / "game"), loose = Take(work / "loose");
      const bool bothBefore = game == before && loose == looseBefore;
      const bool bothAfter = game == after && loose == looseAfter;
      ASSERT_TRUE(bothBefore || bothAfter) << "step " << n << ": " << Names(game) << " | " << Names(loose) << "\n"
                                           << Log();
      undone += bothBefore;
      completed += bothAfter;
    }
    EXPECT_GT(undone, 0);
    EXPECT_GT(completed, 0);
  }
}

// A file to put in place that vanished after the commit: recovery refuses
// and names it; -fix finishes what it can and rebuilds the indexes.
TEST_F(RunUnitTest, DeletedTemporaryFileAfterTheCommitIsRefusedThenRepaired) {
  bool tried = false;
  for (int n = 1; n < 2000 && !tried; ++n) {
    Restore(work / "game", before);
    ClearLogs();
    if (Kovra({"install.txt"}, {"KOVRA_STOP_AFTER_WRITES=" + std::to_string(n)}).exitCode != kStoppedExitCode) break;
    Snapshot cut = Take(work / "game");
    const std::string journalName = JournalName(cut);
    if (journalName.empty()) continue;
    ParsedJournal journal = ParseJournal(cut[journalName], journalName);
    bool committed = false;
    std::string temp;
    for (const JournalRecord& record : journal.Committed) {
      committed |= record.Kind == JournalKind::Commit;
      if (record.Kind == JournalKind::Install && cut.count(record.Path) && temp.empty()) temp = record.Path;
    }
    if (!committed || temp.empty()) continue;
    tried = true;
    std::filesystem::remove(work / ("game/" + temp));
    const Snapshot damaged = Take(work / "game");

    auto refused = Kovra({"-l", "game", "list.txt"});
    EXPECT_EQ(refused.exitCode, 1);
    const std::string log = Log();
    EXPECT_NE(log.find("The journal " + work / ("game/" + journalName) + " cannot be completed: " +
                       work / ("game/" + temp)),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Run kovra -fix on "), std::string::npos) << log;
    EXPECT_EQ(Take(work / "game"), damaged);

    auto fixed = Kovra({"-fix", "game"});
    EXPECT_EQ(fixed.exitCode, 0) << Log();
    EXPECT_NE(Log().find("Dropped the journal " + work / ("game/" + journalName)), std::string::npos) << Log();
    EXPECT_EQ(JournalName(Take(work / "game")), "");
    ExpectIndexesMatch(work / "game");
  }
  EXPECT_TRUE(tried);
}

// An index whose new bytes equal the old is left as it is: same file, same
// times.
TEST_F(RunUnitTest, UnchangedIndexesAreNotRewritten) {
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  std::vector<std::string> indexes{"fifa.fat"};
  for (size_t slot : {1, 2, 3}) indexes.push_back(BhFileNameFor(ZdataName(slot)));
  struct Seen {
    uint64_t inode = 0;  // the file's identity where the system shows it
    std::filesystem::file_time_type time;
  };
  auto look = [&](const std::string& name) {
    Seen seen{0, std::filesystem::last_write_time(work / ("game/" + name))};
#ifndef _WIN32
    struct stat st {};
    if (::stat((work / ("game/" + name)).c_str(), &st) == 0) seen.inode = st.st_ino;
#endif
    return seen;
  };
  for (const std::string& name : indexes) std::filesystem::last_write_time(work / ("game/" + name), old);
  std::map<std::string, Seen> seen;
  for (const std::string& name : indexes) seen[name] = look(name);
  auto expectUntouched = [&](const std::string& name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(look(name).inode, seen[name].inode);
    EXPECT_EQ(look(name).time, seen[name].time);
  };
  ASSERT_EQ(Kovra({"-fix", "game"}).exitCode, 0) << Log();
  for (const std::string& name : indexes) expectUntouched(name);
  // An install that changes archive 1 only: the .bh files of the others
  // come out with the same bytes.
  WriteFile(work / "small.txt", "mountfs game\r\n-r a2.txt, mod\\a2.txt\r\n");
  ASSERT_EQ(Kovra({"small.txt"}).exitCode, 0) << Log();
  expectUntouched(BhFileNameFor(ZdataName(2)));
  expectUntouched(BhFileNameFor(ZdataName(3)));
}

}  // namespace
}  // namespace kovra::test
