// BIG archive speed on a generated archive of about 1 GB with 4,000 entries:
// adding a file, relocating an entry and Rebuild against a plain copy of the
// same file ("cp", and "cp" followed by flushing the copy to the disk, as a
// rewrite does before its rename); an in-place replacement; opening; and
// FindEntry among 50,000 names.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/big_archive.h"
#include "platform/byte_order.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 4000;
constexpr uint32_t kEntrySize = 256 * 1024 - 100;  // padding follows each entry

std::string NameOf(int i) { return "data/sceneassets/kits/kit_" + std::to_string(i) + "_0_0.fsh"; }

// The archive lives in a scratch folder beside a copy target; both go at exit.
struct Scratch {
  fs::path folder;
  std::string archive, copy;
  Scratch() {
    // mkdtemp replaces the XXXXXX in place, so the pattern is a writable array.
    char pattern[] = "/tmp/kovra-big-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    archive = (folder / "zdata_00.big").string();
    copy = (folder / "copy.big").string();
    Generate();
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // Header, directory and data written raw in large blocks: faster than
  // going through the writer for a gigabyte.
  void Generate() const {
    std::vector<uint8_t> dir(16);
    uint64_t dirSize = 16;
    // Each record takes 8 bytes for offset and size, plus the name and a terminating zero; the
    // data begins at the aligned end of the directory.
    for (int i = 0; i < kEntries; ++i) dirSize += 9 + NameOf(i).size();
    uint64_t offset = kovra::AlignUp(dirSize);
    for (int i = 0; i < kEntries; ++i) {
      size_t at = dir.size();
      std::string name = NameOf(i);
      // resize leaves the byte after the name zero, which ends the name.
      dir.resize(at + 8 + name.size() + 1);
      kovra::StoreBE32(dir.data() + at, static_cast<uint32_t>(offset));
      kovra::StoreBE32(dir.data() + at + 4, kEntrySize);
      std::copy(name.begin(), name.end(), dir.begin() + static_cast<std::ptrdiff_t>(at + 8));
      offset += kovra::AlignUp(kEntrySize);
    }
    std::copy_n("BIGF", 4, dir.begin());
    // The total length goes in little-endian while the count, offsets and sizes go in big-endian.
    kovra::StoreLE32(dir.data() + 4, static_cast<uint32_t>(offset));
    kovra::StoreBE32(dir.data() + 8, kEntries);
    kovra::StoreBE32(dir.data() + 12, static_cast<uint32_t>(dirSize));
    // Zero padding up to the aligned size puts the first entry's data right at its recorded
    // offset.
    dir.resize(kovra::AlignUp(dirSize), 0);

    kovra::FileStream out(archive, kovra::OpenMode::CreateTruncate);
    out.Write(dir.data(), dir.size());
    // One block of 16 entries' random bytes is written 4000 / 16 = 250 times, so every entry lies
    // in incompressible data at its aligned offset.
    std::vector<uint8_t> block(kovra::AlignUp(kEntrySize) * 16);
    std::mt19937 random(1);
    for (auto& b : block) b = static_cast<uint8_t>(random());
    for (int i = 0; i < kEntries; i += 16) out.Write(block.data(), block.size());
  }
};

Scratch& Archive() {
  // Static, so the gigabyte is generated once on first use and removed by the destructor at exit.
  static Scratch scratch;
  return scratch;
}

void Shell(const std::string& command) {
  // A failed copy aborts the run rather than being timed as a fast one.
  if (std::system(command.c_str()) != 0) std::abort();
}

void BM_CopyWithCp(benchmark::State& state) {
  Scratch& s = Archive();
  for (auto _ : state) Shell("cp " + s.archive + " " + s.copy);
  state.counters["bytes"] = static_cast<double>(fs::file_size(s.archive));
  fs::remove(s.copy);
}

void BM_CopyWithCpAndFlush(benchmark::State& state) {
  Scratch& s = Archive();
  for (auto _ : state) Shell("cp " + s.archive + " " + s.copy + " && sync " + s.copy);
  fs::remove(s.copy);
}

void BM_AddFile(benchmark::State& state) {
  Scratch& s = Archive();
  kovra::MemoryStream data(std::vector<uint8_t>(1 << 20, 7));
  // Static so names stay unique across runs; each addition stays in the archive, which grows from
  // one iteration to the next.
  static int n = 0;
  for (auto _ : state) {
    kovra::TfifaBIG big(s.archive, "fifa10");
    big.Open();
    big.ApplyChanges({}, {}, {{"added/file_" + std::to_string(n++) + ".bin", &data}});
    big.Close();
  }
}

void BM_RelocateEntry(benchmark::State& state) {
  Scratch& s = Archive();
  // 1000 bytes more than a generated entry, so it does not fit the old size and the entry is
  // relocated.
  kovra::MemoryStream data(std::vector<uint8_t>(kEntrySize + 1000, 9));
  static int n = 0;  // a relocated entry fits its new space next time: take a fresh one
  for (auto _ : state) {
    kovra::TfifaBIG big(s.archive, "fifa10");
    big.Open();
    big.ApplyChanges({100 + n++}, {&data}, {});
    big.Close();
  }
}

void BM_Rebuild(benchmark::State& state) {
  Scratch& s = Archive();
  for (auto _ : state) {
    kovra::TfifaBIG big(s.archive, "fifa10");
    big.Open();
    big.Rebuild();
    big.Close();
  }
}

void BM_ReplaceInPlace(benchmark::State& state) {
  Scratch& s = Archive();
  // 5000 bytes less than a generated entry, so it fits its old space.
  kovra::MemoryStream data(std::vector<uint8_t>(kEntrySize - 5000, 3));
  int n = 0;
  for (auto _ : state) {
    kovra::TfifaBIG big(s.archive, "fifa10");
    big.Open();
    // A stride of 37 touches different entries: 0, 37, 74 and so on.
    big.ApplyChanges({(n++ * 37) % kEntries}, {&data}, {});
    big.Close();
  }
}

void BM_Open(benchmark::State& state) {
  Scratch& s = Archive();
  for (auto _ : state) {
    kovra::TfifaBIG big(s.archive, "fifa10");
    big.Open();
    benchmark::DoNotOptimize(big.Entries.data());
    big.Close();
  }
}

void BM_FindEntry(benchmark::State& state) {
  Scratch& s = Archive();
  kovra::TfifaBIG big(s.archive, "fifa10");
  const int count = static_cast<int>(state.range(0));
  // Entries are filled directly without Open, so only the lookup is timed, not reading the file.
  for (int i = 0; i < count; ++i) big.Entries.push_back({NameOf(i), 0, 0});
  std::vector<std::string> names;
  // A stride of 7919 spreads the 1000 names over the range: with 5000 names, i = 1 gives entry
  // 2919.
  for (int i = 0; i < 1000; ++i) names.push_back(NameOf((i * 7919) % count));
  // One absent name times the path of a failed lookup.
  names.push_back("missing/name.fsh");
  size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(big.FindEntry(names[k++ % names.size()]));
}

}  // namespace

// A few iterations in wall-clock time, since each one moves up to a gigabyte and cp runs in
// another process.
BENCHMARK(BM_CopyWithCp)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyWithCpAndFlush)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RelocateEntry)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rebuild)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplaceInPlace)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Open)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
// state.range(0) sets how many names the directory holds.
BENCHMARK(BM_FindEntry)->Arg(5000)->Arg(50000);
