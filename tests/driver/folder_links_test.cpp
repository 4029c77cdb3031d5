// Folders and files known by what they are, not by how they are named: a
// folder named by two paths is locked once, two runs naming the same folders
// by different paths never wait for each other, a second name for a mounted
// archive is refused; a run writes nothing through a link, a hard-linked
// archive keeps its other name's bytes, and the folder lock holds even when
// its file is removed or stands in the way as a link or a folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "driver/program.h"
#include "driver/run_locks.h"
#include "driver/run_unit.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "transaction/journaled_replace.h"
#include "transaction/run_history.h"
#include "support/run_program.h"
#include "folder_snapshot.h"

namespace kovra::test {
namespace {

namespace fs = std::filesystem;

// Far longer than any of these runs takes: a run still going then waits for
// itself or for the other, and is ended with this exit code.
constexpr const char* kHangGuardSeconds = "300";
constexpr int kHungExitCode = 137;  // killed by timeout -s KILL

class FolderLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work / "game");
    fs::create_directories(work / "mod");
    fs::create_directories(work / "elsewhere");
    MakeGameFolder(work / "game", {{1, {{"a1.txt", Bytes(3000, 1)}, {"a2.txt", Bytes(5000, 2)}}},
                                   {2, {{"b1.txt", Bytes(400, 4)}}}});
    WriteFile(work / "mod/a2.txt", Bytes(4100, 9));  // fits: in place
    WriteFile(work / "mod/x1.txt", Bytes(600, 13));  // fits: in place
    ASSERT_EQ(Kovra({"-fix", "game"}).exitCode, 0) << Log();
  }

  ProgramResult Kovra(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = env;
    all.push_back("WINEPREFIX=" + work.Path());
    std::vector<std::string> guarded{"-s", "KILL", kHangGuardSeconds, KovraPath()};
    guarded.insert(guarded.end(), args.begin(), args.end());
    return RunProgram(work.Path(), "/usr/bin/timeout", guarded, all);
  }
  static std::string KovraPath() { return KOVRA_BINARY; }
  std::string Log() const {
    std::string text;
    for (int n = 0; fs::exists(work / ("kovra" + std::to_string(n) + ".log")); ++n) {
      text += ReadText(work / ("kovra" + std::to_string(n) + ".log"));
    }
    return text;
  }
  void Script(const std::string& name, const std::string& text) { WriteFile(work / name, text); }

  TempDir work;
};

TEST_F(FolderLinksTest, FolderNamedByTwoPathsIsLockedOnceAndKeepsOneJournal) {
  MakeArchive(work / "game/extra.big", {{"x1.txt", Bytes(700, 12)}});
  fs::create_directory_symlink(work / "game", work / "alias");
  fs::create_directory_symlink(work.Path(), work / "self");
  struct Case {
    const char* name;
    const char* looseFolder;  // the game folder by another path
  };
  const Case cases[] = {
      {"a symbolic link to the folder", "alias"},
      {"a link in the path above it", "self/game"},
      {"other letter case", "GAME"},
      {"a link and dot-dot", "alias/../game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script("s.txt", std::string("mountfs game\r\nmountbig ") + c.looseFolder +
                        "\\extra.big, big01\r\n-r a2.txt, mod\\a2.txt\r\n-r x1.txt, mod\\x1.txt, big01\r\n");
    const ProgramResult run = Kovra({"s.txt"});
    ASSERT_EQ(run.exitCode, 0) << kHungExitCode << ": waited for itself\n" << run.out << Log();
    EXPECT_EQ(ArchiveContents(work / ("game/" + ZdataName(1)))["a2.txt"], Bytes(4100, 9));
    EXPECT_EQ(ArchiveContents(work / "game/extra.big")["x1.txt"], Bytes(600, 13));
    ExpectIndexesMatch(work / "game");
    // One journal for the folder: the run is one record in its history.
    EXPECT_EQ(Log().find("Waiting for another kovra run"), std::string::npos) << Log();
    ASSERT_EQ(Kovra({"-undo", "game"}).exitCode, 0) << Log();
    EXPECT_EQ(ArchiveContents(work / "game/extra.big")["x1.txt"], Bytes(700, 12));
    EXPECT_EQ(ArchiveContents(work / ("game/" + ZdataName(1)))["a2.txt"], Bytes(5000, 2));
    EXPECT_TRUE(JournalName(Take(work / "game")).empty());
  }
}

TEST_F(FolderLinksTest, SecondNameForAMountedArchiveIsFatal) {
  fs::create_directory_symlink(work / "game", work / "alias");
  const Snapshot before = Take(work / "game");
  Script("s.txt", "mountfs game\r\nmountbig alias\\" + ZdataName(1) + ", big01\r\n-r a2.txt, mod\\a2.txt\r\n");
  const ProgramResult run = Kovra({"s.txt"});
  EXPECT_EQ(run.exitCode, 1) << run.out;
  const std::string log = Log();
  EXPECT_NE(log.find(work / ("alias/" + ZdataName(1)) + ": it is " + work / ("game/" + ZdataName(1)) +
                     " by another name"),
            std::string::npos)
      << log;
  EXPECT_EQ(Take(work / "game"), before);
}

// Run A takes its folders as one/ then two/ by name, run B as two/ then
// one/: ordered by their names they would wait for each other.
TEST_F(FolderLinksTest, RunsNamingTheSameFoldersByCrossedPathsNeverDeadlock) {
  for (const char* folder : {"one", "two"}) {
    fs::create_directories(work / folder);
    MakeArchive(work / (std::string(folder) + "/x.big"), {{"x1.txt", Bytes(700, 12)}});
  }
  fs::create_directory_symlink(work / "two", work / "a_two");
  fs::create_directory_symlink(work / "one", work / "b_one");
  WriteFile(work / "mod/big.txt", Bytes(3'000'000, 21));
  WriteFile(work / "mod/other.txt", Bytes(3'000'000, 22));
  Script("a.txt", "mountbig one\\x.big, 1\r\nmountbig two\\x.big, 2\r\n-a a.txt, mod\\big.txt, 1\r\n"
                  "-a a.txt, mod\\big.txt, 2\r\n");
  Script("b.txt", "mountbig a_two\\x.big, 2\r\nmountbig b_one\\x.big, 1\r\n-a b.txt, mod\\other.txt, 1\r\n"
                  "-a b.txt, mod\\other.txt, 2\r\n");
  for (int offsetMs : {0, 3, 10, 30}) {
    SCOPED_TRACE(offsetMs);
    for (const char* folder : {"one", "two"}) {
      MakeArchive(work / (std::string(folder) + "/x.big"), {{"x1.txt", Bytes(700, 12)}});
    }
    ProgramResult first, second;
    std::thread a([&] { first = Kovra({"a.txt"}); });
    std::thread b([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(offsetMs));
      second = Kovra({"b.txt"});
    });
    a.join();
    b.join();
    ASSERT_EQ(first.exitCode, 0) << kHungExitCode << ": still waiting\n" << first.out;
    ASSERT_EQ(second.exitCode, 0) << kHungExitCode << ": still waiting\n" << second.out;
    for (const char* folder : {"one", "two"}) {
      auto contents = ArchiveContents(work / (std::string(folder) + "/x.big"));
      EXPECT_EQ(contents["a.txt"], Bytes(3'000'000, 21));
      EXPECT_EQ(contents["b.txt"], Bytes(3'000'000, 22));
    }
  }
}

// A run on a loose archive locks its folder only, never the current one; an
// uninstall there and an install naming the folder through a link, started
// together, never wait for each other.
TEST_F(FolderLinksTest, LooseArchiveRunsLockOnlyTheArchivesFolder) {
  MakeArchive(work / "elsewhere/x.big", {{"x1.txt", Bytes(700, 12)}});
  fs::create_directory_symlink(work / "elsewhere", work / "link");
  ASSERT_EQ(Kovra({"-ar", "elsewhere/x.big", "mod/a2.txt"}).exitCode, 0) << Log();
  for (int offsetMs : {0, 5, 20}) {
    SCOPED_TRACE(offsetMs);
    ProgramResult first, second;
    std::thread a([&] { first = Kovra({"-uninstall", "elsewhere/x.big", "all"}); });
    std::thread b([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(offsetMs));
      second = Kovra({"-ar", "link/x.big", "mod/x1.txt"});
    });
    a.join();
    b.join();
    ASSERT_EQ(first.exitCode, 0) << kHungExitCode << ": still waiting\n" << first.out;
    ASSERT_EQ(second.exitCode, 0) << kHungExitCode << ": still waiting\n" << second.out;
  }
  EXPECT_FALSE(fs::exists(work / "~kovra-lock"));
}

// The link itself stays a link, what it leads to keeps its bytes, and the
// error names both; with -freespace=0 (a compact rewrite) as well.
TEST_F(FolderLinksTest, ArchiveIndexOrHistoryThatIsASymbolicLinkIsRefused) {
  struct Case {
    const char* name;
    std::string inGame;  // the file or folder made a link
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"archive changed in place", ZdataName(1), {}},
      {"archive rewritten compactly", ZdataName(1), {"-freespace=0"}},
      {"FAT", "fifa.fat", {}},
      {".bh", "zdata_01.bh", {}},
      {"history", kHistoryFolder, {}},
  };
  Script("s.txt", "mountfs game\r\n-r a2.txt, mod\\a2.txt\r\n");
  const Snapshot before = Take(work / "game");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore(work / "game", before);
    const std::string link = work / ("game/" + c.inGame);
    const std::string target = work / ("elsewhere/" + c.inGame);
    if (fs::exists(link)) fs::rename(link, target);
    else fs::create_directories(target);
    fs::create_symlink(target, link);
    const Snapshot elsewhere = Take(work / "elsewhere", true);
    std::vector<std::string> args{"s.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult run = Kovra(args);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(Log().find(link + ": it is a symbolic link to " + target), std::string::npos) << Log();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Take(work / "elsewhere", true), elsewhere);
    fs::remove(link);
    fs::remove_all(target);
  }
}

TEST_F(FolderLinksTest, HardLinkedArchiveIsRewrittenUnderItsOwnNameAlone) {
  const std::string archive = work / ("game/" + ZdataName(1));
  const std::string backup = work / "elsewhere/backup.big";
  fs::create_hard_link(archive, backup);
  const std::vector<uint8_t> backupBytes = ReadBytes(backup);
  Script("s.txt", "mountfs game\r\n-r a2.txt, mod\\a2.txt\r\n");
  const ProgramResult run = Kovra({"s.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.out << Log();
  EXPECT_NE(Log().find(archive + " has other names (hard links)"), std::string::npos) << Log();
  EXPECT_EQ(ReadBytes(backup), backupBytes);
  EXPECT_EQ(ArchiveContents(archive)["a2.txt"], Bytes(4100, 9));
  EXPECT_EQ(fs::hard_link_count(archive), 1u);
  ExpectIndexesMatch(work / "game");
}

TEST_F(FolderLinksTest, LockFileThatIsALinkOrAFolderIsRefused) {
  const std::string lock = work / (std::string("game/") + kFolderLockName);
  const std::string outside = work / "elsewhere/planted";
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* said;
  };
  const Case cases[] = {
      {"dangling symbolic link", [&] { fs::create_symlink(outside, lock); }, "is a symbolic link to "},
      {"symbolic link to a file", [&] {
         WriteFile(outside, "");
         fs::create_symlink(outside, lock);
       }, "is a symbolic link to "},
      {"folder", [&] { fs::create_directories(lock); }, "is a folder"},
  };
  Script("s.txt", "mountfs game\r\n-r a2.txt, mod\\a2.txt\r\n");
  const Snapshot before = Take(work / "game");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(lock);
    fs::remove_all(outside);
    c.plant();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"s.txt"}, {"-l", "game", "list.txt"}}) {
      const ProgramResult run = Kovra(args);
      EXPECT_EQ(run.exitCode, 1) << args[0] << run.out;
      EXPECT_NE((run.out + run.err + Log()).find(lock + " " + c.said), std::string::npos) << run.out << Log();
    }
    EXPECT_EQ(Take(work / "game"), before);
    EXPECT_EQ(fs::exists(outside), std::string(c.name) == "symbolic link to a file") << "made outside the folder";
  }
}

// Another run holds the folder; its lock file is removed by hand. The lock
// on the folder itself still keeps a second run out until the first ends,
// and the first notices its lock file is gone.
TEST_F(FolderLinksTest, RemovedLockFileLetsNoSecondRunIn) {
  Script("s.txt", "mountfs game\r\n-r a2.txt, mod\\a2.txt\r\n");
  const Snapshot before = Take(work / "game");
  const std::string lockFile = work / (std::string("game/") + kFolderLockName);
  {
    FolderLock held(work.Folder() + "game/", FolderLockMode::Exclusive);
    EXPECT_TRUE(held.StillInPlace());
    fs::remove(lockFile);
    EXPECT_FALSE(held.StillInPlace());
    // A lock file made anew by someone else is not the one held either.
    WriteFile(lockFile, "");
    EXPECT_FALSE(held.StillInPlace());
    fs::remove(lockFile);
    // Killed after a while, still waiting: not a measure of speed, only that
    // it never got in.
    const ProgramResult second =
        RunProgramKilledAfter(work.Path(), KovraPath(), {"s.txt"}, {"WINEPREFIX=" + work.Path()}, 2'000'000);
    EXPECT_EQ(second.exitCode, -1) << second.out;
    EXPECT_NE(Log().find("Waiting for another kovra run to finish with"), std::string::npos) << Log();
    EXPECT_EQ(Take(work / "game"), before);
  }
  const ProgramResult after = Kovra({"s.txt"});
  EXPECT_EQ(after.exitCode, 0) << after.out << Log();
  EXPECT_EQ(ArchiveContents(work / ("game/" + ZdataName(1)))["a2.txt"], Bytes(4100, 9));
}

// The lock file goes while the run works: the run notices before its commit
// record and changes nothing.
TEST(RemovedLockFileTest, RunWhoseLockFileWasRemovedChangesNothing) {
  TempDir dir;
  WriteFile(dir / "fifa.fat", "old");
  Program program({"kovra"});
  RunLocks locks(program, {dir.Folder()}, RunAccess::Changing);
  try {
    RunAsOneUnit(program, true, [&] {
      JournaledReplaceFile file(dir / "fifa.fat");
      file.Stream().Write("new", 3);
      file.Commit();
      fs::remove(dir / kFolderLockName);
    });
    ADD_FAILURE() << "committed without its lock file";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("The lock file " + dir / kFolderLockName + " was removed or replaced"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(ReadText(dir / "fifa.fat"), "old");
  EXPECT_TRUE(JournalName(Take(dir.Path())).empty()) << Names(Take(dir.Path()));
}

}  // namespace
}  // namespace kovra::test
