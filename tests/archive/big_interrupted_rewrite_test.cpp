// A rewrite stopped at any point leaves the old archive or the new one,
// byte for byte: a failure injected after each write step, and a child
// process killed at random moments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "archive/big_archive.h"
#include "archive/big_write_io.h"
#include "big_test_support.h"
#include "platform/error.h"
#include "platform/memory_stream.h"

namespace kovra::test {
namespace {

using Work = std::function<void(TfifaBIG&)>;

// A label for failure messages, the archive bytes written before each run, and the change applied
// to the opened archive.
struct Scenario {
  const char* what;
  std::vector<uint8_t> initial;
  Work work;
};

// The archive is built by MakeArchive in a temporary folder, and only its bytes are kept.
std::vector<uint8_t> WrittenArchive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  TempDir dir;
  MakeArchive(dir / "x.big", files);
  return ReadBytes(dir / "x.big");
}

void RunWork(const std::string& path, const Work& work) {
  TfifaBIG big(path, "fifa10");
  big.Open();
  work(big);
  big.Close();
}

std::vector<Scenario> Scenarios() {
  auto relocateDeleteAdd = [](TfifaBIG& big) {
    // Index 1 grows from 600 to 3000 bytes, index 0 shrinks from 500 to 100, index 3 is deleted
    // (null stream), and a new entry is added.
    MemoryStream grown(Bytes(3000, 7)), fits(Bytes(100, 8)), added(Bytes(700, 9));
    big.ApplyChanges({1, 0, 3}, {&grown, &fits, nullptr}, {{"new/one", &added}});
  };
  auto addOnly = [](TfifaBIG& big) {
    MemoryStream a(Bytes(10, 1)), b(Bytes(300, 2));
    // The 300-character name is what makes the directory grow.
    big.ApplyChanges({}, {}, {{std::string(300, 'x'), &a}, {"b", &b}});
  };
  // The last two start from BuildBig layouts with explicit offsets; in the last one, b's data lies
  // before a's.
  return {
      {"relocate, delete, add",
       WrittenArchive({{"a", Bytes(500, 1)}, {"b", Bytes(600, 2)}, {"c", Bytes(700, 3)}, {"d", Bytes(80, 4)}}),
       relocateDeleteAdd},
      {"additions that grow the directory", WrittenArchive({{"a", Bytes(500, 1)}}), addOnly},
      {"rebuild with gaps", BuildBig(RawBig{"BIGF", {{"a", 700, Bytes(10, 1)}, {"b", 3000, Bytes(600, 2)}}}),
       [](TfifaBIG& big) { big.Rebuild(); }},
      {"change out of data order",
       BuildBig(RawBig{"BIGF", {{"a", 3000, Bytes(10, 1)}, {"b", 700, Bytes(600, 2)}}}),
       [](TfifaBIG& big) {
         MemoryStream grown(Bytes(2500, 3));  // more than b's space up to a
         big.ApplyChanges({1}, {&grown}, {});
       }},
  };
}

TEST(BigInterruptedRewrite, InjectedFailureAfterEveryWriteStepLeavesOldOrNew) {
  TempDir dir;
  std::string path = dir / "x.big";
  for (const Scenario& scenario : Scenarios()) {
    // A clean run gives the expected new bytes; they must differ from the old ones, or the
    // old-or-new check could not tell them apart.
    std::vector<uint8_t> old = scenario.initial;
    WriteFile(path, old);
    RunWork(path, scenario.work);
    std::vector<uint8_t> fresh = ReadBytes(path);
    ASSERT_NE(fresh, old) << scenario.what;

    bool finished = false;
    // The fault moves one write step later each round until a run completes, which means it lies
    // beyond the last step; 200 caps the search.
    for (uint64_t failAt = 1; !finished && failAt < 200; ++failAt) {
      WriteFile(path, old);
      SetBigWriteFault(failAt);
      try {
        RunWork(path, scenario.work);
        finished = true;
      } catch (const Error& e) {
        // Only the injected failure is accepted; other exception types are not caught here.
        EXPECT_STREQ(e.what(), "injected write failure");
      }
      // Cleared before reading back, so neither the check nor the next WriteFile is affected.
      SetBigWriteFault(0);
      std::vector<uint8_t> now = ReadBytes(path);
      // A completed run must match the clean result; a failed one must match the starting bytes
      // exactly.
      EXPECT_EQ(now, finished ? fresh : old) << scenario.what << " stopped at step " << failAt;
      // After each run, x.big must be the only file in the folder.
      EXPECT_THAT(FolderNames(dir.Path()), ::testing::ElementsAre("x.big")) << scenario.what << " step " << failAt;
    }
    // Fails if the 200-step cap was reached before any run completed.
    EXPECT_TRUE(finished) << scenario.what;
  }
}

// Runs the work in a child process; kills it after `delay` unless negative.
void RunChild(const std::string& path, const Work& work, std::chrono::microseconds delay) {
  // The child exits through _exit with 0 or 1, which skips atexit handlers and the test
  // framework's teardown in that process.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int code = 0;
    try {
      RunWork(path, work);
    } catch (...) {
      code = 1;
    }
    _exit(code);
  }
  // A negative delay means no kill: the parent waits and requires a clean exit.
  if (delay.count() >= 0) {
    std::this_thread::sleep_for(delay);
    // SIGKILL cannot be caught, so the child stops wherever it is, without cleanup.
    kill(pid, SIGKILL);
  }
  int status = 0;
  // Waiting reaps the child; its status is checked only for the run that was not killed.
  waitpid(pid, &status, 0);
  if (delay.count() < 0) {
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

TEST(BigInterruptedRewrite, KilledProcessLeavesOldOrNew) {
  TempDir dir;
  std::string path = dir / "x.big";
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  // 40 files of about 200 KB each, about 8.8 MB in all, so a run lasts long enough for kills to
  // land mid-work.
  for (int i = 0; i < 40; ++i) files.push_back({"f" + std::to_string(i), Bytes(200000 + i * 1000, static_cast<uint8_t>(i))});
  MakeArchive(path, files);
  std::vector<uint8_t> old = ReadBytes(path);
  Work work = [](TfifaBIG& big) {
    MemoryStream grown(Bytes(900000, 3)), added(Bytes(500000, 4));
    // Entry 2 is replaced by 900000 bytes, entry 30 is deleted, and one entry is added.
    big.ApplyChanges({2, 30}, {&grown, nullptr}, {{"added", &added}});
  };

  // The unkilled run's duration sets the range of kill delays.
  auto start = std::chrono::steady_clock::now();
  RunChild(path, work, std::chrono::microseconds(-1));
  auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::vector<uint8_t> fresh = ReadBytes(path);
  ASSERT_NE(fresh, old);

  // A fixed seed gives the same delays on every run of the test.
  std::mt19937 random(12345);
  int sawOld = 0, sawNew = 0;
  for (int round = 0; round < 25; ++round) {
    WriteFile(path, old);
    // Delays run up to 125% of the full time; with 40000 µs that is 0 to 50000, so some kills land
    // after completion.
    std::uniform_int_distribution<int64_t> pick(0, full.count() * 5 / 4);
    RunChild(path, work, std::chrono::microseconds(pick(random)));
    std::vector<uint8_t> now = ReadBytes(path);
    bool isOld = now == old, isNew = now == fresh;
    EXPECT_TRUE(isOld || isNew) << "round " << round;
    sawOld += isOld;
    sawNew += isNew;
    for (const std::string& name : FolderNames(dir.Path())) {
      // Files a killed run left behind are removed so the next round starts clean; unlike the
      // injected-failure test, they do not fail this one.
      if (name != "x.big") std::filesystem::remove(dir / name);  // what a killed run leaves
    }
  }
  // The counts are recorded, not asserted, since random kills may all land on one side.
  RecordProperty("old", sawOld);
  RecordProperty("new", sawNew);
}

}  // namespace
}  // namespace kovra::test
