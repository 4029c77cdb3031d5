// A real install, timed: a generated game folder (a FAT and 20 archives of
// about 50 MB, 3,000 entries, about 1 GB) and a mod that adds 500 files (100
// of them compressed, 50 FSH images with hashes), replaces 200 and deletes
// 50, spread over seven archives. The engine's whole run is set against what
// it cannot beat: one durable copy (copy plus fsync) of the archives it
// touches, plus the single-threaded compression time divided by the cores.
//
//   EngineRun            Mount .. Finish, as after a script
//   DurableCopyOfTouched copy + fsync of the touched archives
//   CompressSingleThread RefPack encoding of the 100 compressed sources
//
// The folder is made once in /tmp; every run starts from a pristine copy of
// the files the mod changes (restored outside the timing).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/big_archive.h"
#include "bench_archive.h"
#include "codec/refpack.h"
#include "engine/qvs.h"
#include "index/fat_file.h"
#include "index/fat_hash.h"
#include "platform/byte_order.h"
#include "platform/file_stream.h"
#include "transaction/transaction.h"

namespace {

namespace fs = std::filesystem;
using kovra::TTask;

constexpr int kArchives = 20;
constexpr int kEntriesPerArchive = 150;
constexpr uint32_t kEntrySize = 340 * 1024;
const std::vector<int> kReplaced = {3, 7, 11, 15};  // 50 replacements each
const std::vector<int> kDeleted = {5, 9};           // 25 deletions each

std::string ZdataName(int slot) {
  char name[16];
  std::snprintf(name, sizeof name, "zdata_%02d.big", slot);
  return name;
}
std::string EntryName(int slot, int i) {
  return "data/sceneassets/s" + std::to_string(slot) + "/file_" + std::to_string(i) + ".bin";
}

using kovra::bench::Fill;
using kovra::bench::WriteFile;

// Text-like bytes that compress about as game data does.
std::vector<uint8_t> Compressible(size_t size, int seed) {
  std::vector<uint8_t> out;
  const char* words[] = {"player ", "kit ", "stadium ", "texture ", "0.25 ", "shader ", "ball ", "\r\n"};
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 7;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    const char* w = words[(x >> 16) % 8];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(size);
  return out;
}

// An image with one hash block and room for a longer hash text.
std::vector<uint8_t> FshImage(size_t bodySize) {
  static const char kHead[] = "SHPI\0\0\0\0\1\0\0\0G264ent0\x18\0\0\0\x6F\0\0\0";
  const std::string text = "img,0x00000000";
  std::vector<uint8_t> out(28 + 4 + text.size() + 24 + bodySize, 0);
  std::memcpy(out.data(), kHead, 28);
  kovra::StoreLE32(out.data() + 28, static_cast<uint32_t>(text.size() + 1));
  std::memcpy(out.data() + 32, text.data(), text.size());
  std::vector<uint8_t> body(bodySize);
  Fill(body, 99);
  std::copy(body.begin(), body.end(), out.end() - static_cast<std::ptrdiff_t>(bodySize));
  kovra::StoreLE32(out.data() + 4, static_cast<uint32_t>(out.size()));
  return out;
}

struct Install {
  fs::path root, pristine, game, mod;
  kovra::TTaskArray tasks;
  // Replacements alone, each fitting the space of the file it replaces:
  // the archives are changed in place.
  kovra::TTaskArray inPlaceTasks;
  std::vector<std::vector<uint8_t>> compressedSources;
  std::vector<std::string> touched;

  Install() {
    char pattern[] = "/tmp/kovra-engine-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    pristine = root / "pristine";
    game = root / "game";
    mod = root / "mod";
    fs::create_directories(pristine);
    fs::create_directories(game);
    fs::create_directories(mod);
    GenerateGame();
    GenerateMod();
    for (int slot : kReplaced) touched.push_back(ZdataName(slot));
    for (int slot : kDeleted) touched.push_back(ZdataName(slot));
    touched.push_back(ZdataName(kArchives));
    for (const auto& item : fs::directory_iterator(pristine)) fs::copy_file(item.path(), game / item.path().filename());
  }
  ~Install() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void GenerateGame() {
    kovra::TfifaFAT fat((pristine / "fifa.fat").string(), "fifa10");
    fat.CreateEmpty();
    for (int slot = 1; slot <= kArchives; ++slot) {
      std::vector<std::pair<std::string, uint32_t>> entries;
      for (int i = 0; i < kEntriesPerArchive; ++i) entries.emplace_back(EntryName(slot, i), kEntrySize);
      kovra::bench::WriteBenchArchive((pristine / ZdataName(slot)).string(), entries, fat, static_cast<uint8_t>(slot),
                                      [&](size_t i, std::vector<uint8_t>& data) {
                                        Fill(data, static_cast<uint64_t>(slot * 1000) + i);
                                        return true;
                                      });
    }
    fat.Save();
  }

  TTask Source(uint8_t operation, const std::string& bigName, const std::string& file,
               const std::vector<uint8_t>& bytes) {
    WriteFile((mod / file).string(), bytes);
    TTask task;
    task.operation = operation;
    task.bigName = bigName;
    task.fileName = file;
    task.fileDir = mod.string() + "/";
    task.fshMode = kovra::fshRetrieveAndRandom;
    return task;
  }

  void GenerateMod() {
    std::vector<uint8_t> data(200 * 1024);
    for (int i = 0; i < 500; ++i) {
      const std::string name = "data/mod/new_" + std::to_string(i);
      if (i < 100) {
        compressedSources.push_back(Compressible(300 * 1024, i));
        TTask task = Source(kovra::opAdd, name + ".dat", "new_" + std::to_string(i) + ".dat", compressedSources.back());
        task.compress = 1;
        tasks.push_back(task);
      } else if (i < 150) {
        tasks.push_back(Source(kovra::opAdd, name + ".fsh", "new_" + std::to_string(i) + ".fsh", FshImage(100 * 1024)));
      } else {
        Fill(data, static_cast<uint64_t>(i) + 77);
        tasks.push_back(Source(kovra::opAdd, name + ".bin", "new_" + std::to_string(i) + ".bin", data));
      }
    }
    for (int slot : kReplaced) {
      for (int i = 0; i < 50; ++i) {
        Fill(data, static_cast<uint64_t>(slot * 5555 + i));
        data.resize(200 * 1024);
        inPlaceTasks.push_back(Source(kovra::opReplace, EntryName(slot, i * 3),
                                      "p" + std::to_string(slot) + "_" + std::to_string(i), data));
      }
    }
    for (int slot : kReplaced) {
      for (int i = 0; i < 50; ++i) {
        Fill(data, static_cast<uint64_t>(slot * 7777 + i));
        // Half fit the space of the file they replace, half do not.
        data.resize(i % 2 ? 200 * 1024 : 400 * 1024);
        tasks.push_back(Source(kovra::opReplace, EntryName(slot, i * 3),
                               "r" + std::to_string(slot) + "_" + std::to_string(i), data));
      }
    }
    for (int slot : kDeleted) {
      for (int i = 0; i < 25; ++i) {
        TTask task;
        task.operation = kovra::opDelete;
        task.bigName = EntryName(slot, i * 5);
        tasks.push_back(task);
      }
    }
  }

  // Puts back every file a run changes.
  void Restore() {
    for (const auto& item : fs::directory_iterator(game)) {
      const std::string name = item.path().filename().string();
      if (!fs::exists(pristine / name)) fs::remove(item.path());
    }
    for (const std::string& name : touched) fs::copy_file(pristine / name, game / name, fs::copy_options::overwrite_existing);
    fs::copy_file(pristine / "fifa.fat", game / "fifa.fat", fs::copy_options::overwrite_existing);
  }
};

Install& TheInstall() {
  static Install install;
  return install;
}

void RunEngine(benchmark::State& state, const kovra::TTaskArray& tasks) {
  Install& install = TheInstall();
  for (auto _ : state) {
    state.PauseTiming();
    install.Restore();
    state.ResumeTiming();
    // As the driver runs it: one transaction, committed after the engine.
    // Argument 0 runs without it, for the journal's cost.
    const bool journaled = state.range(0) != 0;
    kovra::Transaction transaction;
    const auto start = std::chrono::steady_clock::now();
    kovra::TEventer trace;
    trace.OnEvent = [&](const void*, kovra::TMessageKind kind, const std::string& text) {
      if (kind != kovra::mkHeading && kind != kovra::mkDetail && kind != kovra::mkSection) return;
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      std::fprintf(stderr, "%6lld ms %s\n", static_cast<long long>(ms.count()), text.c_str());
    };
    const bool traced = std::getenv("KOVRA_BENCH_TRACE") != nullptr;
    {
      std::optional<kovra::TransactionScope> scope;
      if (journaled) scope.emplace(transaction);
      kovra::TQVS engine(install.game.string() + "/");
      kovra::TGame game;
      game.title = "FIFA 10";
      game.codename = "fifa10";
      engine.Game = game;
      engine.TempFiles.SetParent(install.root.string());
      if (traced) engine.Eventer = &trace;
      engine.Mount();
      engine.MountBigs({});
      engine.ProcessTasks(tasks);
      engine.ApplyTasks();
      engine.CreateFat();
      engine.CreateBhFiles();
      engine.Finish();
    }
    transaction.Commit();
    if (traced) trace.OnEvent(nullptr, kovra::mkDetail, "Committed");
  }
}

void EngineRun(benchmark::State& state) { RunEngine(state, TheInstall().tasks); }
void EngineRunInPlace(benchmark::State& state) { RunEngine(state, TheInstall().inPlaceTasks); }
BENCHMARK(EngineRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(EngineRunInPlace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void DurableCopyOfTouched(benchmark::State& state) {
  Install& install = TheInstall();
  const fs::path copies = install.root / "copies";
  fs::create_directories(copies);
  for (auto _ : state) {
    for (const std::string& name : install.touched) {
      const fs::path target = copies / name;
      fs::copy_file(install.pristine / name, target, fs::copy_options::overwrite_existing);
      const int fd = ::open(target.c_str(), O_RDONLY);
      ::fsync(fd);
      ::close(fd);
    }
  }
  fs::remove_all(copies);
}
BENCHMARK(DurableCopyOfTouched)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void CompressSingleThread(benchmark::State& state) {
  Install& install = TheInstall();
  for (auto _ : state) {
    for (const auto& source : install.compressedSources) benchmark::DoNotOptimize(kovra::RefPackEncode(source));
  }
  state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(CompressSingleThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
