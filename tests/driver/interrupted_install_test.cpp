// An install cut short at any moment leaves the game folder as it was before
// the run or as it is after it, once the next run has looked at the folder:
// stopped after every write and every rename, killed at random moments, with
// the recovery itself stopped too, and with the journal damaged; asked to
// stop (Ctrl-C, SIGTERM), it is put right by the run itself.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>

#include "platform/error.h"
#include "transaction/journal_format.h"
#include "transaction/journal_recovery.h"
#include "support/run_program.h"
#include "folder_snapshot.h"
#include "../engine/game_folder.h"
#include "platform/system_text.h"

namespace kovra {
namespace {

using test::Bytes;
using test::ReadBytes;
using test::ReadText;
using test::TempDir;
using test::Text;
using test::WriteFile;

using test::JournalName;
using test::Names;
using test::Restore;
using test::Snapshot;
using test::Take;

constexpr int kStoppedExitCode = 86;

// How the archives are changed: where they lie (the bytes they overwrite in
// the journal), or rewritten compactly beside them (-freespace=0).
struct InstallWay {
  const char* name;
  std::vector<std::string> options;
  bool inPlace;
};
void PrintTo(const InstallWay& way, std::ostream* out) { *out << way.name; }

// Three archives, their FAT and .bh files; the script replaces a file in
// place in one archive, grows a file in the second, adds (one name long
// enough to push the directory into the data) and deletes in the third, and
// so rebuilds the FAT and every .bh file.
class InterruptedInstallTest : public ::testing::TestWithParam<InstallWay> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(work / "game");
    std::filesystem::create_directories(work / "mod");
    test::MakeGameFolder(work / "game", {{1, {{"a1.txt", Bytes(3000, 1)}, {"a2.txt", Bytes(5000, 2)},
                                              {"a3.txt", Bytes(700, 3)}}},
                                         {2, {{"b1.txt", Bytes(400, 4)}, {"b2.txt", Bytes(9000, 5)}}},
                                         {3, {{"c1.txt", Bytes(1200, 6)}, {"c2.txt", Bytes(2500, 7)},
                                              {"c3.txt", Bytes(100, 8)}}}});
    WriteFile(work / "mod/a2.txt", Bytes(4100, 9));  // fits: in place
    WriteFile(work / "mod/b1.txt", Bytes(6000, 10));  // grows: moved to the end
    WriteFile(work / "mod/new.txt", Bytes(3500, 11));
    WriteFile(work / "install.txt",
              "mountfs game" KOVRA_LINE_END "-r a2.txt, mod\\a2.txt" KOVRA_LINE_END "-r b1.txt, mod\\b1.txt" KOVRA_LINE_END
              "-a|3 new.txt, mod\\new.txt" KOVRA_LINE_END "-a|3 " + std::string(250, 'n') + ".txt, mod\\new.txt" KOVRA_LINE_END
              "-del c2.txt" KOVRA_LINE_END);
    before = Take(work / "game");
    Restore(pristine / "game", before);

    auto run = Kovra(Install());
    ASSERT_EQ(run.exitCode, 0) << run.out << Log();
    const bool rewritten = Log().find("Creating temporary file for " + work / "game/zdata_03.big") != std::string::npos;
    EXPECT_EQ(rewritten, !GetParam().inPlace) << Log();
    EXPECT_EQ(Log().find("Moving: c1.txt") != std::string::npos, GetParam().inPlace) << Log();
    after = Take(work / "game");
    test::ExpectIndexesMatch(work / "game");
    ASSERT_NE(after, before);
    ASSERT_EQ(JournalName(after), "");
  }

  std::vector<std::string> Install() const {
    std::vector<std::string> args = {"install.txt"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    return args;
  }
  test::ProgramResult Kovra(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = env;
    all.push_back("WINEPREFIX=" + work.Path());
    return test::RunKovra(work.Path(), args, all);
  }
  std::string Log() const { return ReadText(work / "kovra0.log"); }
  void Reset() { Restore(work / "game", before); }

  // Any later run that mounts the folder completes or undoes the cut run.
  test::ProgramResult Recover(const std::vector<std::string>& env = {}) {
    return Kovra({"-l", "game", "list.txt"}, env);
  }

  void ExpectBeforeOrAfter(const std::string& what) {
    Snapshot now = Take(work / "game");
    EXPECT_TRUE(now == before || now == after) << what << ": " << Names(now) << "\n" << Log();
  }

  TempDir work, pristine;
  Snapshot before, after;
};

TEST_P(InterruptedInstallTest, StoppedAfterAnyWriteOrRenameIsUndoneOrCompleted) {
  int undone = 0, completed = 0, stops = 0;
  for (int n = 1; n < 2000; ++n) {
    Reset();
    auto run = Kovra(Install(), {"KOVRA_STOP_AFTER_WRITES=" + std::to_string(n)});
    if (run.exitCode != kStoppedExitCode) {
      ASSERT_EQ(run.exitCode, 0) << "after " << n << " steps: " << run.out;
      EXPECT_EQ(Take(work / "game"), after);
      break;
    }
    ++stops;
    const bool journalLeft = !JournalName(Take(work / "game")).empty();
    auto recovery = Recover();
    ASSERT_EQ(recovery.exitCode, 0) << "after " << n << " steps: " << recovery.out << Log();
    Snapshot now = Take(work / "game");
    if (now == before) ++undone;
    if (now == after) ++completed;
    ASSERT_TRUE(now == before || now == after) << "stopped after " << n << " steps: " << Names(now) << "\n" << Log();
    if (journalLeft) {
      const std::string log = Log();
      EXPECT_TRUE(log.find("Undid an interrupted run") != std::string::npos ||
                  log.find("Completed an interrupted run") != std::string::npos)
          << log;
    }
  }
  EXPECT_GT(stops, 20);
  EXPECT_GT(undone, 0);
  EXPECT_GT(completed, 0);
}

// Not only a mount: an operation that opens one archive of the folder (here
// the listing of one) first puts the folder right, and its log says so.
TEST_P(InterruptedInstallTest, OpeningOneArchiveOfTheFolderRecoversItAndSaysSo) {
  for (int n = 1; n < 2000; ++n) {
    Reset();
    if (Kovra(Install(), {"KOVRA_STOP_AFTER_WRITES=" + std::to_string(n)}).exitCode != kStoppedExitCode) break;
    if (JournalName(Take(work / "game")).empty()) continue;
    auto listed = Kovra({"-l", work / ("game/" + test::ZdataName(1))});
    ASSERT_EQ(listed.exitCode, 0) << listed.out << Log();
    ExpectBeforeOrAfter("listed after " + std::to_string(n) + " steps");
    EXPECT_TRUE(Log().find("an interrupted run from " + work / "game/" + kJournalStem) != std::string::npos) << Log();
    if (n > 12) break;
  }
}

TEST_P(InterruptedInstallTest, RecoveryStoppedAnywhereCanBeRunAgain) {
  // Cut runs before and after the commit point, each recovered in steps.
  int tried = 0;
  for (int n = 5; n < 2000 && tried < 6; n += 7) {
    Reset();
    if (Kovra(Install(), {"KOVRA_STOP_AFTER_WRITES=" + std::to_string(n)}).exitCode != kStoppedExitCode) break;
    if (JournalName(Take(work / "game")).empty()) continue;
    ++tried;
    const Snapshot cut = Take(work / "game");
    for (int m = 1; m < 200; ++m) {
      Restore(work / "game", cut);
      auto partial = Recover({"KOVRA_STOP_AFTER_WRITES=" + std::to_string(m)});
      auto finished = Recover();
      ASSERT_EQ(finished.exitCode, 0) << finished.out << Log();
      ExpectBeforeOrAfter("run cut after " + std::to_string(n) + ", recovery after " + std::to_string(m));
      if (partial.exitCode != kStoppedExitCode) break;
    }
  }
  EXPECT_GT(tried, 2);
}

TEST_P(InterruptedInstallTest, KilledAtRandomMomentsIsUndoneOrCompleted) {
  std::mt19937 random(20261213);
  Reset();
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Kovra(Install()).exitCode, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::uniform_int_distribution<unsigned> moment(0, static_cast<unsigned>(whole.count()));
  for (int k = 0; k < 25; ++k) {
    Reset();
    const unsigned at = moment(random);
    test::RunProgramKilledAfter(work.Path(), KOVRA_BINARY, Install(), {"WINEPREFIX=" + work.Path()}, at);
    ASSERT_EQ(Recover().exitCode, 0) << Log();
    ExpectBeforeOrAfter("killed after " + std::to_string(at) + " microseconds");
  }
}

#ifndef _WIN32
// Ctrl-C or SIGTERM at any moment: the run abandons through its journal and
// says so, or finishes first once it has reached its commit; the exit code
// says which signal came. No later run is needed to put the folder right.
TEST_P(InterruptedInstallTest, AskedToStopAtRandomMomentsLeavesTheFolderBeforeOrAfter) {
  std::mt19937 random(20261214);
  Reset();
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Kovra(Install()).exitCode, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::uniform_int_distribution<unsigned> moment(0, static_cast<unsigned>(whole.count()));
  int abandoned = 0;
  for (int k = 0; k < 24; ++k) {
    Reset();
    const unsigned at = moment(random);
    const int signal = k % 2 ? SIGTERM : SIGINT;
    auto run = test::RunKovraSignalledAfter(work.Path(), Install(), {"WINEPREFIX=" + work.Path()}, at, signal);
    const Snapshot now = Take(work / "game");
    const std::string what = "signal " + std::to_string(signal) + " after " + std::to_string(at) + " microseconds";
    EXPECT_EQ(JournalName(now), "") << what;
    if (run.exitCode == -1 || run.out.find("nothing was changed") != std::string::npos) {
      EXPECT_TRUE(now == before) << what << ": " << Names(now) << "\n" << run.out;
    } else {
      EXPECT_TRUE(now == after) << what << ": " << Names(now) << "\n" << run.out;
    }
    if (run.exitCode == 0 || run.exitCode == -1) continue;  // ended before the signal, or came before the handler
    EXPECT_EQ(run.exitCode, 128 + signal) << what << "\n" << run.out;
    const bool stopped = run.out.find("nothing was changed") != std::string::npos;
    abandoned += stopped;
    EXPECT_TRUE(stopped || run.out.find("the run was completed") != std::string::npos) << what << "\n" << run.out;
  }
  EXPECT_GT(abandoned, 0);
}
#endif

// A journal cut at every length or with any byte changed either still leads
// to the state before or after the run, or is refused with a message that
// names it while nothing is changed.
TEST_P(InterruptedInstallTest, DamagedJournalIsNeverAppliedBlindly) {
  // One cut run whose journal has no commit record, one whose has.
  std::vector<Snapshot> states;
  bool sawUncommitted = false, sawCommitted = false;
  for (int n = 1; n < 2000 && !(sawUncommitted && sawCommitted); ++n) {
    Reset();
    if (Kovra(Install(), {"KOVRA_STOP_AFTER_WRITES=" + std::to_string(n)}).exitCode != kStoppedExitCode) break;
    Snapshot cut = Take(work / "game");
    const std::string name = JournalName(cut);
    if (name.empty()) continue;
    ParsedJournal journal = ParseJournal(cut[name], name);
    bool committed = false, saved = false, renamed = false;
    for (const JournalRecord& record : journal.Committed) {
      committed |= record.Kind == JournalKind::Commit;
      saved |= record.Kind == JournalKind::SavedBytes;
    }
    for (const auto& [file, bytes] : cut) renamed |= before.count(file) && after.count(file) && bytes == after.at(file) && bytes != before.at(file);
    if (!committed && saved && !sawUncommitted && cut.size() > before.size() + 2) {
      sawUncommitted = true;
      states.push_back(cut);
    }
    if (committed && renamed && !sawCommitted) {
      sawCommitted = true;
      states.push_back(cut);
    }
  }
  ASSERT_TRUE(sawUncommitted && sawCommitted);

  const std::string folder = work / "game";
  for (const Snapshot& cut : states) {
    const std::string name = JournalName(cut);
    const std::vector<uint8_t>& journal = cut.at(name);
    auto check = [&](const std::vector<uint8_t>& damaged, const std::string& what) {
      Snapshot broken = cut;
      broken[name] = damaged;
      Restore(folder, broken);
      try {
        RecoverInterruptedRuns(folder + "/");
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        EXPECT_EQ(Take(folder), broken) << what << ": " << e.what();
        return;
      }
      // A damaged tail may hide the name of a temporary file: it is left
      // behind, and nothing the game reads changes.
      Snapshot now = Take(folder);
      std::erase_if(now, [&](const auto& file) {
        const std::string& left = file.first;
        return left[0] == '~' && left != name && cut.count(left) && file.second == cut.at(left);
      });
      EXPECT_TRUE(now == before || now == after) << what << ": " << Names(now);
    };
    const size_t step = std::max<size_t>(1, journal.size() / 400);
    for (size_t length = 0; length < journal.size(); length += step) {
      check({journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(length)}, "cut to " + std::to_string(length));
    }
    for (size_t at = 0; at < journal.size(); at += step) {
      std::vector<uint8_t> flipped = journal;
      flipped[at] ^= 0x20;
      check(flipped, "byte " + std::to_string(at) + " changed");
    }
  }
}

TEST_P(InterruptedInstallTest, JournalNamingFilesOutsideItsFolderIsRefused) {
  // A journal shipped inside a mod would otherwise write wherever it says.
  WriteFile(work / "victim.txt", Text("keep me"));
  std::vector<uint8_t> bytes;
  JournalRecord length{JournalKind::OldLength, "../victim.txt", "", 0, 0, {}};
  std::vector<uint8_t> record = EncodeJournalRecord(length);
  bytes = EncodeJournalHeader(kJournalHeaderSize + record.size());
  bytes.insert(bytes.end(), record.begin(), record.end());
  WriteFile(work / "game/~kovra-journal-1", bytes);
  auto run = Recover();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(Log().find("~kovra-journal-1 cannot be used: it names a file outside its folder; nothing was changed. "),
            std::string::npos)
      << Log();
  EXPECT_EQ(ReadText(work / "victim.txt"), "keep me");
}

INSTANTIATE_TEST_SUITE_P(Ways, InterruptedInstallTest,
                         // Deleting c2.txt and moving c1.txt leave 28% of the third archive unused.
                         ::testing::Values(InstallWay{"InPlace", {"-freespace=50"}, true},
                                           InstallWay{"Rewritten", {"-freespace=0"}, false}),
                         [](const ::testing::TestParamInfo<InstallWay>& info) { return info.param.name; });

}  // namespace
}  // namespace kovra
