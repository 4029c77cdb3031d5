// FAT and .bh speed: loading and saving a FAT of 100,000 records, name lookup
// (hit and miss) and the name hashes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "index/bh_hash.h"
#include "index/fat_file.h"
#include "index/fat_hash.h"
#include "index/ng_bh_file.h"

namespace {

constexpr int kRecords = 100000;

// Each i gives a distinct name that shares a long prefix and suffix with all the others, so names
// differ only in the digits of i.
std::string NameOf(int i) { return "data/sceneassets/faces/face_" + std::to_string(i) + "_0_0_0_0_0_0_0.fsh"; }

// The folder has a fixed name under the temp directory: it is made on construction, and it is
// removed with all its contents when the benchmark that owns it ends.
struct ScratchFolder {
  std::filesystem::path path = std::filesystem::temp_directory_path() / "kovra-index-bench";
  ScratchFolder() { std::filesystem::create_directories(path); }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const char* name) const { return (path / name).string(); }
};

// Record i goes to group i / 5000 with index i % 5000 and size i * 7, so 100,000 records fill
// groups 0 to 19; for example, i = 12345 lands in group 2 with index 2345 and size 86415.
kovra::TfifaFAT MakeFat(const std::string& path, int records) {
  kovra::TfifaFAT fat(path, "fifa10");
  fat.CreateEmpty();
  for (int i = 0; i < records; ++i) {
    kovra::TFatEntry entry;
    entry.hash = kovra::FatNameHash(NameOf(i), fat.RecordSize);
    entry.index = static_cast<uint32_t>(i % 5000);
    entry.size = static_cast<uint32_t>(i * 7);
    fat.AddEntry(static_cast<uint8_t>(i / 5000), entry);
  }
  return fat;
}

void BM_FatSave100k(benchmark::State& state) {
  ScratchFolder scratch;
  kovra::TfifaFAT fat = MakeFat(scratch / "fifa.fat", kRecords);
  // The same in-memory FAT is saved every round, so only the write is timed.
  for (auto _ : state) fat.Save();
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_FatSave100k)->Unit(benchmark::kMillisecond);

void BM_FatLoad100k(benchmark::State& state) {
  ScratchFolder scratch;
  // The file is written once, outside the timing, and each round reads it from disk into a fresh
  // object.
  MakeFat(scratch / "fifa.fat", kRecords).Save();
  for (auto _ : state) {
    kovra::TfifaFAT fat(scratch / "fifa.fat", "fifa10");
    fat.Load();
    benchmark::DoNotOptimize(fat.Entries.data());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_FatLoad100k)->Unit(benchmark::kMillisecond);

// Load followed by the first lookup, which builds the hash index.
void BM_FatLoadAndFirstLookup100k(benchmark::State& state) {
  ScratchFolder scratch;
  MakeFat(scratch / "fifa.fat", kRecords).Save();
  for (auto _ : state) {
    kovra::TfifaFAT fat(scratch / "fifa.fat", "fifa10");
    fat.Load();
    // Record 50,000 is a hit, and each round builds a new FAT, so each round pays the index build
    // again.
    benchmark::DoNotOptimize(fat.FindByName(NameOf(kRecords / 2)));
  }
}
BENCHMARK(BM_FatLoadAndFirstLookup100k)->Unit(benchmark::kMillisecond);

// Lookup time per name at growing FAT sizes: flat when lookups are constant time.
void BM_FatFindByName(benchmark::State& state) {
  ScratchFolder scratch;
  const int records = static_cast<int>(state.range(0));
  kovra::TfifaFAT fat = MakeFat(scratch / "fifa.fat", records);
  std::vector<std::string> names;
  // Stride 7919 spreads the names over the table; at 1000 records, i = 1 gives name 919, and the
  // 1024 picks wrap and repeat.
  for (int i = 0; i < 1024; ++i) names.push_back(NameOf((i * 7919) % records));
  // One name is missing, so 1 lookup in 1025 is a miss.
  names.push_back("data/missing.fsh");
  // This lookup runs before the loop, so the index build stays out of the per-lookup time.
  fat.FindByName(names[0]);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fat.FindByName(names[i]));
    i = (i + 1) % names.size();
  }
}
BENCHMARK(BM_FatFindByName)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_FatNameHash(benchmark::State& state) {
  const std::string name = NameOf(12345);
  // The record size is passed as a literal here, where MakeFat passes fat.RecordSize.
  for (auto _ : state) benchmark::DoNotOptimize(kovra::FatNameHash(name, 20));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(name.size()));
}
BENCHMARK(BM_FatNameHash);

void BM_FatNameHashBuildPath(benchmark::State& state) {
  // The input is a path of another shape, with a drive letter and backslash-free separators.
  const std::string name = "C:/WC-Mainline/pc/obj/compressed/gfescene.cs";
  for (auto _ : state) benchmark::DoNotOptimize(kovra::FatNameHash(name, 20));
}
BENCHMARK(BM_FatNameHashBuildPath);

void BM_BhNameHash(benchmark::State& state) {
  const std::string name = NameOf(12345);
  for (auto _ : state) benchmark::DoNotOptimize(kovra::BhNameHash(name));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(name.size()));
}
BENCHMARK(BM_BhNameHash);

void BM_BhLoadSave100k(benchmark::State& state) {
  ScratchFolder scratch;
  kovra::TNGBHFile bh(scratch / "data0.bh");
  for (int i = 0; i < kRecords; ++i) {
    // Entry i covers the 256-byte span that starts at i * 256, so the spans are back to back.
    bh.Entries.push_back({static_cast<uint32_t>(i * 256), 256, 0, kovra::BhNameHash(NameOf(i))});
  }
  // A closing record holds the offset just past the last span, with zero in the other fields.
  bh.Entries.push_back({static_cast<uint32_t>(kRecords * 256), 0, 0, 0});
  bh.Save();
  for (auto _ : state) {
    kovra::TNGBHFile copy(scratch / "data0.bh");
    // Each round times one load and one save of the same file.
    copy.Load();
    copy.Save();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BhLoadSave100k)->Unit(benchmark::kMillisecond);

}  // namespace
