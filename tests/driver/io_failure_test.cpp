// Every step of a changing run fails in turn with an I/O error (a write, an
// open, a read, a folder listing, a lock, a rename), one step per run, as a
// failing disk would: the run either changes nothing and ends with exit code
// 1, or does all its work and ends with 0 (2 only when keeping the history
// alone failed). The next run leaves nothing of it behind, and the FAT and
// every .bh file agree with the archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "support/run_program.h"
#include "folder_snapshot.h"
#include "../engine/game_folder.h"

namespace kovra::test {
namespace {

// One changing run: how the folders look before it (made from the common
// start by `prepare`) and what it runs.
struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> prepare;  // a run made first, or empty
  bool withHistory;                  // the run's work is in the history itself
  bool changesLoose;                 // it changes the loose archive's folder too
  bool readsHistory;                 // the run works from the history: each try starts with it as it was
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> kStepKinds = {"write", "open", "read", "list", "lock", "rename"};


class IoFailureTest : public ::testing::TestWithParam<FailureCase> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(work / "game");
    std::filesystem::create_directories(work / "mod");
    std::filesystem::create_directories(work / "loose");
    MakeGameFolder(work / "game", {{1, {{"a1.txt", Bytes(3000, 1)}, {"a2.txt", Bytes(5000, 2)}}},
                                   {2, {{"b1.txt", Bytes(400, 4)}, {"b2.txt", Bytes(900, 5)}}}});
    MakeArchive(work / "loose/x.big", {{"x1.txt", Bytes(700, 12)}, {"x2.txt", Bytes(300, 13)}});
    WriteFile(work / "mod/a2.txt", Bytes(4100, 9));   // fits: in place
    WriteFile(work / "mod/b1.txt", Bytes(6000, 10));  // grows
    WriteFile(work / "mod/new.txt", Bytes(1500, 11));
    WriteFile(work / "mod/x1.txt", Bytes(2000, 14));
    WriteFile(work / "install.txt",
              "mountfs game\r\n-r a2.txt, mod\\a2.txt\r\n-r b1.txt, mod\\b1.txt\r\n-a new.txt, mod\\new.txt\r\n"
              "-del b2.txt\r\n");
    // Grows an entry of the loose archive: it moves to the end, leaving a gap
    // for -makeover to close.
    WriteFile(work / "grow.txt", "mountbig loose\\x.big, big01\r\n-r x1.txt, mod\\x1.txt, big01\r\n");
    WriteFile(work / "both.txt",
              "mountfs game\r\nmountbig loose\\x.big, big01\r\n-r a2.txt, mod\\a2.txt\r\n"
              "-r x1.txt, mod\\x1.txt, big01\r\n");
    // Indexes beside every archive from the start, so that a run replaces them.
    ASSERT_EQ(Kovra({"-fix", "game"}).exitCode, 0) << Log();
    if (!GetParam().prepare.empty()) {
      ASSERT_EQ(Kovra(GetParam().prepare).exitCode, 0) << Log();
    }
    before = TakeAll();
    beforeWithHistory = TakeAll(true);
  }

  ProgramResult Kovra(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = env;
    all.push_back("WINEPREFIX=" + work.Path());
    return RunKovra(work.Path(), args, all);
  }
  std::string Log() const { return FileExists(work / "kovra0.log") ? ReadText(work / "kovra0.log") : ""; }

  // Both folders, each file under "game/..." or "loose/...".
  Snapshot TakeAll() const { return TakeAll(GetParam().withHistory); }
  Snapshot TakeAll(bool withHistory) const {
    Snapshot all;
    for (const char* folder : {"game", "loose"}) {
      for (auto& [name, bytes] : Take(work / folder, withHistory)) all[std::string(folder) + "/" + name] = bytes;
    }
    return all;
  }
  void RestoreAll(const Snapshot& all) {
    for (const char* folder : {"game", "loose"}) {
      Snapshot part;
      const std::string prefix = std::string(folder) + "/";
      for (const auto& [name, bytes] : all) {
        if (name.rfind(prefix, 0) == 0) part[name.substr(prefix.size())] = bytes;
      }
      Restore(work / folder, part);
    }
  }

  // The steps of each kind the run passes when nothing fails.
  std::map<std::string, int> CountSteps() {
    const std::string counts = work / "steps.txt";
    auto run = Kovra(GetParam().args, {"KOVRA_COUNT_IO=" + counts});
    EXPECT_EQ(run.exitCode, 0) << run.out << Log();
    std::map<std::string, int> steps;
    std::ifstream in(counts);
    std::string kind;
    int n = 0;
    while (in >> kind >> n) steps[kind] = n;
    return steps;
  }

  // Files the runs leave only while they work (or when cut short).
  static std::string Litter(const Snapshot& files) {
    std::string found;
    for (const auto& [name, bytes] : files) {
      const std::string file = std::filesystem::path(name).filename().string();
      if (name.find(kHistoryFolder) != std::string::npos) continue;
      if (file.rfind("~", 0) == 0) found += name + " ";
    }
    return found;
  }

  TempDir work;
  Snapshot before, beforeWithHistory;
};

TEST_P(IoFailureTest, EveryFailingStepLeavesTheFoldersBeforeOrAfter) {
  const FailureCase& c = GetParam();
  const std::map<std::string, int> steps = CountSteps();
  const Snapshot after = TakeAll(), afterOutsideHistory = TakeAll(false);
  ASSERT_NE(after, before);
  int failedBefore = 0;
  for (const std::string& kind : kStepKinds) {
    const int count = steps.count(kind) ? steps.at(kind) : 0;
    if (kind == "write" || kind == "open" || kind == "list") {
      EXPECT_GT(count, 0) << kind;
    }
    for (int n = 1; n <= count; ++n) {
      const std::string step = kind + " " + std::to_string(n) + " of " + std::to_string(count);
      SCOPED_TRACE(step);
      RestoreAll(c.readsHistory ? beforeWithHistory : before);
      std::filesystem::remove(work / "kovra0.log");
      const std::string fail = kind == "write" ? "KOVRA_FAIL_AT_WRITE=" + std::to_string(n)
                                               : "KOVRA_FAIL_AT_IO=" + kind + ":" + std::to_string(n);
      auto run = Kovra(c.args, {fail});
      const Snapshot now = TakeAll();
      const std::string log = Log();
      if (run.exitCode == 1) {
        // A run that fails ends before its commit point, or finishes its own
        // work after it: exit 1 always means nothing was changed.
        EXPECT_EQ(Differences(before, now), "") << run.out << run.err;
        ++failedBefore;
        // The console says why (the log may be what could not be opened).
        const std::string said = run.out + run.err + log;
        EXPECT_TRUE(said.find("Input/output error") != std::string::npos ||
                    said.find("No space left on device") != std::string::npos ||
                    said.find("Failed opening log file") != std::string::npos)
            << said;
      } else {
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 2) << run.exitCode << "\n" << run.out;
        if (run.exitCode == 0) {
          EXPECT_EQ(now, after) << Differences(after, now) << "\n" << run.out;
        } else {
          // Only the history is not in order yet: the next run puts it right.
          EXPECT_EQ(TakeAll(false), afterOutsideHistory) << run.out;
          EXPECT_NE(log.find("history"), std::string::npos) << run.out;
        }
      }
      // The next run finds nothing to finish, or finishes it, and leaves no
      // file of either behind.
      auto next = Kovra({"-l", "game", "list.txt"});
      EXPECT_EQ(next.exitCode, 0) << next.out;
      if (c.changesLoose) {
        next = Kovra({"-l", "loose/x.big", "list.txt"});
        EXPECT_EQ(next.exitCode, 0) << next.out;
      }
      const Snapshot settled = TakeAll();
      EXPECT_TRUE(settled == before || settled == after) << Differences(after, settled);
      if (run.exitCode != 1) {
        EXPECT_EQ(settled, after) << Differences(after, settled);
      }
      EXPECT_EQ(Litter(Take(work / "game", true)) + Litter(Take(work / "loose", true)), "");
      ExpectIndexesMatch(work / "game");
      if (::testing::Test::HasFailure()) return;  // one broken step says enough
    }
  }
  EXPECT_GT(failedBefore, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, IoFailureTest,
    ::testing::Values(FailureCase{"Install", {"install.txt"}, {}, false, false, false},
                      FailureCase{"CompactInstall", {"install.txt", "-freespace=0"}, {}, false, false, false},
                      FailureCase{"Undo", {"-undo", "game"}, {"install.txt"}, true, false, false},
                      FailureCase{"Uninstall", {"-uninstall", "game", "install.txt"}, {"install.txt"}, false, false, true},
                      FailureCase{"MakeOver", {"-makeover", "loose/x.big"}, {"grow.txt"}, false, true, false},
                      FailureCase{"HistoryClear", {"-history", "game", "-clear"}, {"install.txt"}, true, false, false},
                      FailureCase{"TwoFolders", {"both.txt"}, {}, false, true, false},
                      FailureCase{"UndoTwoFolders", {"-undo", "game"}, {"both.txt"}, true, true, false},
                      FailureCase{"UninstallTwoFolders", {"-uninstall", "game", "both.txt"}, {"both.txt"}, false, true,
                                  true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kovra::test
