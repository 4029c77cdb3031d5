// What a small mod costs as the touched archive grows: the same mod (20
// additions of 100 KB, 5 replacements that grow from 100 to 110 KB, 3
// deletions) installed into two game folders that differ only in the size of
// their one archive, 50 MB and 1 GB; set against a durable write of the mod's
// bytes, the FAT and the .bh file, which no install can beat.
//
//   InstallMod/<MB>          Mount .. Finish and the commit, as after a script
//   InstallFitOnly/<MB>      5 replacements that fit the space they replace
//   DurableWriteOfTheMod/<MB> write + fsync of the mod's bytes, FAT and .bh
//   InstallKeepingHistory/<MB> InstallMod, the run kept for an undo (the default of the program)
//   UndoInstall/<MB>         takes that install back: checks, restores, cuts, commits
//   UninstallMod/<MB>        takes that install out entry by entry, as -uninstall does:
//                            the plan (history read, entries checked, found bytes
//                            looked for), then a run kept for an undo like the install;
//                            the old bytes still lie at their old offset, so the
//                            directory points back at them
//   UninstallModFromHistory/<MB> the same after an install that rewrote the archive
//                            compactly (-freespace=0): the old bytes are only in the
//                            old archive version the history kept, and are copied
//
// The bulk of each archive is 100 entries whose data is left as holes of a
// sparse file: an install in place never reads it, and the folders are made
// in a moment. Each run starts from a fresh archive (made outside the timing).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/big_archive.h"
#include "bench_archive.h"
#include "engine/qvs.h"
#include "engine/uninstall_plan.h"
#include "index/fat_file.h"
#include "platform/file_stream.h"
#include "transaction/transaction.h"
#include "transaction/undo_run.h"

namespace {

namespace fs = std::filesystem;
using kovra::TTask;

constexpr int kHeads = 8;          // small files before the targets; the growing directory moves the first
constexpr uint32_t kHeadSize = 16 * 1024;
constexpr int kTargets = 8;        // 5 replaced, 3 deleted
constexpr uint32_t kTargetSize = 100 * 1024;
constexpr int kFillers = 100;      // the bulk, as holes
constexpr int kAdditions = 20;
constexpr uint32_t kAdditionSize = 100 * 1024;
constexpr uint32_t kGrownSize = 110 * 1024;
constexpr uint32_t kFittingSize = 90 * 1024;

std::string HeadName(int i) { return "data/bench/head_" + std::to_string(i) + ".bin"; }
std::string TargetName(int i) { return "data/bench/target_" + std::to_string(i) + ".bin"; }
std::string FillerName(int i) { return "data/bench/filler_" + std::to_string(i) + ".bin"; }

using kovra::bench::Fill;
using kovra::bench::WriteFile;

// One game folder: fifa.fat and zdata_01.big of about `megabytes` MB.
class Folder {
 public:
  explicit Folder(int megabytes) {
    char pattern[] = "/tmp/kovra-in-place-bench-XXXXXX";
    root_ = ::mkdtemp(pattern);
    game_ = root_ / "game";
    mod_ = root_ / "mod";
    fs::create_directories(game_);
    fs::create_directories(mod_);
    const uint64_t bulk = uint64_t{static_cast<uint64_t>(megabytes)} << 20;
    fillerSize_ = static_cast<uint32_t>(bulk / kFillers);
    MakeMod();
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string Game() const { return game_.string() + "/"; }
  const fs::path& Root() const { return root_; }
  const fs::path& Mod() const { return mod_; }
  const kovra::TTaskArray& ModTasks() const { return tasks_; }
  const kovra::TTaskArray& FitOnlyTasks() const { return fitOnly_; }

  // A fresh archive and FAT: the directory and the small entries written,
  // the fillers left as holes.
  void Reset() {
    std::vector<std::pair<std::string, uint32_t>> entries;
    for (int i = 0; i < kHeads; ++i) entries.emplace_back(HeadName(i), kHeadSize);
    for (int i = 0; i < kTargets; ++i) entries.emplace_back(TargetName(i), kTargetSize);
    for (int i = 0; i < kFillers; ++i) entries.emplace_back(FillerName(i), fillerSize_);
    fs::remove_all(game_ / "~kovra-history");
    kovra::TfifaFAT fat((game_ / "fifa.fat").string(), "fifa10");
    fat.CreateEmpty();
    kovra::bench::WriteBenchArchive((game_ / "zdata_01.big").string(), entries, fat, 1,
                                    [](size_t i, std::vector<uint8_t>& data) {
                                      if (i >= kHeads + kTargets) return false;
                                      Fill(data, i + 1);
                                      return true;
                                    });
    fat.Save();
  }

 private:
  TTask Source(uint8_t operation, const std::string& bigName, const std::string& file, uint32_t size, uint64_t seed) {
    std::vector<uint8_t> bytes(size);
    Fill(bytes, seed);
    WriteFile((mod_ / file).string(), bytes);
    TTask task;
    task.operation = operation;
    task.bigName = bigName;
    task.fileName = file;
    task.fileDir = mod_.string() + "/";
    return task;
  }

  void MakeMod() {
    for (int i = 0; i < kAdditions; ++i) {
      tasks_.push_back(Source(kovra::opAdd, "data/mod/added_" + std::to_string(i) + ".bin",
                              "added_" + std::to_string(i), kAdditionSize, 100 + i));
    }
    for (int i = 0; i < 5; ++i) {
      tasks_.push_back(Source(kovra::opReplace, TargetName(i), "grown_" + std::to_string(i), kGrownSize, 200 + i));
      fitOnly_.push_back(Source(kovra::opReplace, TargetName(i), "fits_" + std::to_string(i), kFittingSize, 300 + i));
    }
    for (int i = 5; i < kTargets; ++i) {
      TTask task;
      task.operation = kovra::opDelete;
      task.bigName = TargetName(i);
      tasks_.push_back(task);
    }
  }

  fs::path root_, game_, mod_;
  uint32_t fillerSize_ = 0;
  kovra::TTaskArray tasks_, fitOnly_;
};

Folder& FolderOf(int megabytes) {
  static std::map<int, std::unique_ptr<Folder>> folders;
  auto& folder = folders[megabytes];
  if (!folder) folder = std::make_unique<Folder>(megabytes);
  return *folder;
}

void RunInstall(Folder& folder, const kovra::TTaskArray& tasks, bool keepHistory, uint32_t freeSpacePercent = 25) {
  kovra::Transaction transaction;
  {
    kovra::TransactionScope scope(transaction);
    kovra::TQVS engine(folder.Game());
    kovra::TGame game;
    game.title = "FIFA 10";
    game.codename = "fifa10";
    engine.Game = game;
    engine.TempFiles.SetParent(folder.Root().string());
    engine.FreeSpacePercent = freeSpacePercent;
    engine.Mount();
    engine.MountBigs({});
    engine.ProcessTasks(tasks);
    engine.ApplyTasks();
    engine.CreateFat();
    engine.CreateBhFiles();
    engine.Finish();
    // A run the engine could not make must not be timed as one.
    if (!engine.Failures.empty()) throw std::runtime_error(engine.Failures.front());
  }
  if (keepHistory) transaction.KeepHistory("bench", {});
  transaction.Commit();
}

void Install(benchmark::State& state, bool fitOnly, bool keepHistory) {
  Folder& folder = FolderOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    folder.Reset();
    state.ResumeTiming();
    RunInstall(folder, fitOnly ? folder.FitOnlyTasks() : folder.ModTasks(), keepHistory);
  }
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(folder.Game() + "zdata_01.big")) / (1 << 20);
}

void InstallMod(benchmark::State& state) { Install(state, false, false); }
void InstallFitOnly(benchmark::State& state) { Install(state, true, false); }
void InstallKeepingHistory(benchmark::State& state) { Install(state, false, true); }
BENCHMARK(InstallMod)->Arg(50)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(InstallFitOnly)->Arg(50)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(InstallKeepingHistory)->Arg(50)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void UninstallLatestRun(Folder& folder) {
  const kovra::EntryOwners owners(folder.Game());
  const kovra::UninstallPlan plan = kovra::PlanUninstall(folder.Game(), owners, {owners.Runs().back().Number}, false);
  if (!plan.Refusals.empty()) throw std::runtime_error(plan.Refusals.front());
  kovra::TTaskArray tasks;
  for (const kovra::UninstallEntry& entry : plan.Entries) {
    TTask task = kovra::UninstallTask(entry);
    task.bigNumber = 1;
    tasks.push_back(task);
  }
  RunInstall(folder, tasks, true);
}

void Uninstall(benchmark::State& state, uint32_t installFreeSpacePercent) {
  Folder& folder = FolderOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    folder.Reset();
    RunInstall(folder, folder.ModTasks(), true, installFreeSpacePercent);
    state.ResumeTiming();
    UninstallLatestRun(folder);
    state.PauseTiming();
    // Taken out, not skipped: the replaced entries have their old size again.
    kovra::TfifaBIG big(folder.Game() + "zdata_01.big", "fifa10");
    big.Open();
    for (int i = 0; i < kTargets; ++i) {
      const int32_t index = big.FindEntry(TargetName(i));
      if (index < 0 || big.Entries[static_cast<size_t>(index)].Size != kTargetSize) {
        throw std::runtime_error(TargetName(i) + " was not given back");
      }
    }
    state.ResumeTiming();
  }
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(folder.Game() + "zdata_01.big")) / (1 << 20);
}

void UninstallMod(benchmark::State& state) { Uninstall(state, 25); }
void UninstallModFromHistory(benchmark::State& state) { Uninstall(state, 0); }
BENCHMARK(UninstallMod)->Arg(50)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
// Each setup rewrites the whole archive: fewer rounds.
BENCHMARK(UninstallModFromHistory)->Arg(50)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

void UndoInstall(benchmark::State& state) {
  Folder& folder = FolderOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    folder.Reset();
    RunInstall(folder, folder.ModTasks(), true);
    state.ResumeTiming();
    kovra::Transaction transaction;
    kovra::ApplyUndo(kovra::PlanUndo(folder.Game()), transaction);
    transaction.Commit();
  }
}
BENCHMARK(UndoInstall)->Arg(50)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void WriteDurably(const fs::path& path, const std::vector<uint8_t>& bytes) {
  WriteFile(path.string(), bytes);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ::fsync(fd);
  ::close(fd);
}

// The floor: the mod's new bytes, and an index of the size the install
// writes, each written once and made durable.
void DurableWriteOfTheMod(benchmark::State& state) {
  Folder& folder = FolderOf(static_cast<int>(state.range(0)));
  folder.Reset();
  std::vector<uint8_t> modBytes(uint64_t{kAdditions} * kAdditionSize + 5 * uint64_t{kGrownSize});
  Fill(modBytes, 7);
  const auto fatSize = fs::file_size(folder.Game() + "fifa.fat");
  const uint64_t bhSize = 16 + 8 * uint64_t{kHeads + kTargets + kFillers + kAdditions};
  const fs::path out = folder.Root() / "durable";
  fs::create_directories(out);
  for (auto _ : state) {
    WriteDurably(out / "mod.bin", modBytes);
    WriteDurably(out / "fifa.fat", std::vector<uint8_t>(fatSize, 1));
    WriteDurably(out / "zdata_01.bh", std::vector<uint8_t>(bhSize, 2));
  }
}
BENCHMARK(DurableWriteOfTheMod)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
