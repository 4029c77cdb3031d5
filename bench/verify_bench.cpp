// What the checks of a large game folder cost: 100 archives of 2,000
// entries each (200,000 entries) and 20 kept runs that each replaced 60
// entries in place.
//
//   OwnersOfFolder     -owners: the history, the directories of the archives
//                      its records name, the data of the recorded entries
//   VerifyWholeFolder  -verify: every directory, the first bytes of every
//                      entry (for the FAT), the FAT and .bh files compared
//                      in memory, the recorded entries' data
//   FixFolder          -fix on the same folder: the same reading, the FAT and
//                      .bh files rebuilt and committed (they come out equal,
//                      so nothing is replaced)
//
// The entries' data is left as holes of sparse files, but for the entries
// the runs replaced. The folder is made once (about a minute); with
// KOVRA_VERIFY_BENCH_FOLDER set it is made there and kept, for measuring the
// program itself (/usr/bin/time -v kovra -verify <folder>/game).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_archive.h"
#include "engine/entry_check.h"
#include "engine/folder_verify.h"
#include "engine/qvs.h"
#include "index/fat_file.h"
#include "transaction/entry_owners.h"
#include "transaction/transaction.h"

namespace {

namespace fs = std::filesystem;

constexpr int kArchives = 100;
constexpr int kEntriesPerArchive = 2000;
constexpr uint32_t kEntrySize = 1024;
constexpr int kRuns = 20;
constexpr int kReplacedPerRun = 60;

std::string EntryName(int archive, int entry) {
  return "data/bench/a" + std::to_string(archive) + "/entry_" + std::to_string(entry) + ".bin";
}

kovra::TGame Fifa10() {
  kovra::TGame game;
  game.title = "FIFA 10";
  game.codename = "fifa10";
  return game;
}

class BigFolder {
 public:
  BigFolder() {
    if (const char* kept = std::getenv("KOVRA_VERIFY_BENCH_FOLDER")) {
      root_ = kept;
      keep_ = true;
      fs::remove_all(root_);
      fs::create_directories(root_);
    } else {
      char pattern[] = "/tmp/kovra-verify-bench-XXXXXX";
      root_ = ::mkdtemp(pattern);
    }
    fs::create_directories(root_ / "game");
    fs::create_directories(root_ / "mod");
    kovra::TfifaFAT fat(Game() + "fifa.fat", "fifa10");
    fat.CreateEmpty();
    for (int a = 0; a < kArchives; ++a) {
      std::vector<std::pair<std::string, uint32_t>> entries;
      for (int e = 0; e < kEntriesPerArchive; ++e) entries.emplace_back(EntryName(a, e), kEntrySize);
      kovra::bench::WriteBenchArchive(Game() + ArchiveName(a), entries, fat, static_cast<uint8_t>(a),
                                      [](size_t, std::vector<uint8_t>&) { return false; });
    }
    fat.Save();
    // The runs replace entries spread over every archive, some of them again.
    for (int run = 0; run < kRuns; ++run) {
      kovra::TTaskArray tasks;
      for (int i = 0; i < kReplacedPerRun; ++i) {
        const int archive = (run * kReplacedPerRun + i) % kArchives;
        const int entry = (run * 7 + i * 13) % kEntriesPerArchive;
        const std::string file = "r" + std::to_string(run) + "_" + std::to_string(i);
        std::vector<uint8_t> bytes(kEntrySize);
        kovra::bench::Fill(bytes, uint64_t(run * 1000 + i + 1));
        kovra::bench::WriteFile((root_ / "mod" / file).string(), bytes);
        kovra::TTask task;
        task.operation = kovra::opReplace;
        task.bigName = EntryName(archive, entry);
        task.fileName = file;
        task.fileDir = (root_ / "mod").string() + "/";
        tasks.push_back(task);
      }
      Install(tasks);
    }
  }
  ~BigFolder() {
    if (keep_) return;
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string Game() const { return (root_ / "game").string() + "/"; }
  const fs::path& Root() const { return root_; }

 private:
  // zdata_00.big .. zdata_99.big, the names of a new FAT.
  static std::string ArchiveName(int a) {
    return std::string("zdata_") + char('0' + a / 10) + char('0' + a % 10) + ".big";
  }

  void Install(const kovra::TTaskArray& tasks) {
    kovra::Transaction transaction;
    {
      kovra::TransactionScope scope(transaction);
      kovra::TQVS engine(Game());
      engine.Game = Fifa10();
      engine.TempFiles.SetParent(root_.string());
      engine.Mount();
      engine.MountBigs({});
      engine.ProcessTasks(tasks);
      engine.ApplyTasks();
      engine.CreateFat();
      engine.CreateBhFiles();
      engine.Finish();
    }
    transaction.KeepHistory("bench", {});
    transaction.Commit();
  }

  fs::path root_;
  bool keep_ = false;
};

BigFolder& Folder() {
  static BigFolder folder;
  return folder;
}

void OwnersOfFolder(benchmark::State& state) {
  BigFolder& folder = Folder();
  size_t entries = 0;
  for (auto _ : state) {
    const kovra::EntryOwners owners(folder.Game());
    entries = kovra::CheckOwnedEntries(folder.Game(), owners).size();
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(OwnersOfFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void VerifyWholeFolder(benchmark::State& state) {
  BigFolder& folder = Folder();
  kovra::VerifyRequest request;
  request.Folder = folder.Game();
  request.Game = Fifa10();
  size_t findings = 0;
  for (auto _ : state) findings = kovra::VerifyFolder(request).Findings.size();
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(VerifyWholeFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void FixFolder(benchmark::State& state) {
  BigFolder& folder = Folder();
  for (auto _ : state) {
    kovra::Transaction transaction;
    {
      kovra::TransactionScope scope(transaction);
      kovra::TQVS engine(folder.Game());
      engine.Game = Fifa10();
      engine.RebuildUnreadableFat = true;
      engine.Mount();
      engine.CreateFat();
      engine.CreateBhFiles();
      engine.Finish();
    }
    transaction.Commit();
  }
}
BENCHMARK(FixFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
