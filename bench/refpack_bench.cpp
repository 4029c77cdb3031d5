// RefPack throughput on files this machine already has: documentation text,
// ELF executables and libraries, and random bytes. Figures are MB/s of
// unpacked data; the counter "packed" is the packed size in bytes. Encode is
// one thread (CPU time), EncodeOnCores every core (wall-clock time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec/refpack.h"
#include "tests/codec/refpack_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The cap is 16,777,215 bytes, one short of 16 MiB, and the text corpus stops there.
constexpr size_t kLimit = (size_t{1} << 24) - 1;

// Append reads the whole file, then appends only what still fits under the limit. Callers stop
// once the corpus is full, so limit - corpus.size() never wraps. A file that cannot be opened
// appends nothing.
void Append(Bytes& corpus, const std::filesystem::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // For example, a corpus at 16,700,000 bytes and a 200,000-byte file take 77,215 bytes, so the
  // last file may be cut short.
  size_t take = std::min(bytes.size(), limit - corpus.size());
  corpus.insert(corpus.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
}

// Files are dropped by extension first. Then any file with a zero byte in its first 512 bytes
// counts as binary.
bool LooksLikeText(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (ext == ".gz" || ext == ".bz2" || ext == ".xz" || ext == ".png" || ext == ".jpg" || ext == ".gif" ||
      ext == ".pdf" || ext == ".zip" || ext == ".svgz" || ext == ".woff" || ext == ".woff2") {
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  char head[512];
  in.read(head, sizeof head);
  // gcount limits the check to bytes actually read, so files shorter than 512 bytes are handled.
  for (std::streamsize k = 0; k < in.gcount(); ++k) {
    if (head[k] == 0) return false;
  }
  return true;
}

// Up to 16 MB of uncompressed text from /usr/share/doc, in path order.
const Bytes& TextCorpus() {
  static const Bytes corpus = [] {
    Bytes out;
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    // The error-code form keeps unreadable entries from throwing. On the first error the walk
    // stops and keeps the paths found so far.
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it->is_regular_file(ec) && !it->is_symlink(ec) && LooksLikeText(it->path())) paths.push_back(it->path());
    }
    // Sorting makes the corpus independent of directory iteration order, so runs on one machine
    // agree.
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
      if (out.size() >= kLimit) break;
      Append(out, p, kLimit);
    }
    return out;
  }();
  return corpus;
}

// About 15 MB of ELF binaries.
const Bytes& BinaryCorpus() {
  static const Bytes corpus = [] {
    Bytes out;
    // The cap is 15 MiB, or 15,728,640 bytes.
    const size_t limit = 15u << 20;
    for (const char* path : {"/usr/bin/cmake", "/usr/lib/x86_64-linux-gnu/libc.so.6", "/usr/bin/ctest",
                             "/usr/bin/cpack", "/usr/lib/x86_64-linux-gnu/libstdc++.so.6",
                             "/usr/bin/bash", "/usr/bin/perl"}) {
      if (out.size() >= limit) break;
      // Paths that do not exist are skipped, so the corpus size depends on what the machine has
      // installed.
      if (std::filesystem::exists(path)) Append(out, path, limit);
    }
    return out;
  }();
  return corpus;
}

const Bytes& RandomCorpus() {
  static const Bytes corpus = [] {
    // The 4 MiB come from mt19937 with seed 1, keeping the low byte of each draw, so every run
    // sees the same bytes.
    Bytes out(4u << 20);
    std::mt19937 rng(1);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
  }();
  return corpus;
}

void Encode(benchmark::State& state, const Bytes& (*corpus)()) {
  // The corpus is built on this first call, before the timed loop, and the static keeps it for
  // later benchmarks.
  const Bytes& input = corpus();
  size_t packed = 0;
  for (auto _ : state) {
    Bytes out = kovra::RefPackEncode(input);
    // Every round packs the same input, so the last round's size stands for all of them.
    packed = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // Bytes processed counts unpacked input, so the reported rate is of unpacked data.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["unpacked"] = static_cast<double>(input.size());
  state.counters["packed"] = static_cast<double>(packed);
}

// The same bytes on every core of the machine (wall-clock time).
void EncodeOnCores(benchmark::State& state, const Bytes& (*corpus)()) {
  const Bytes& input = corpus();
  for (auto _ : state) {
    Bytes out = kovra::RefPackEncode(input, {}, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

// The plain transcription of the search, as a yardstick for this machine's
// speed at the moment: the ratio to it varies less with the machine's load.
void EncodePlain(benchmark::State& state, const Bytes& (*corpus)()) {
  const Bytes& input = corpus();
  for (auto _ : state) {
    Bytes out = kovra::test::ReferenceRefPackEncode(input);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void Decode(benchmark::State& state, const Bytes& (*corpus)()) {
  const Bytes& input = corpus();
  // The input is packed once outside the timing. Only decoding is timed, and the rate is measured
  // against the unpacked size.
  const Bytes packed = kovra::RefPackEncode(input);
  for (auto _ : state) {
    Bytes out = kovra::RefPackDecode(packed);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["packed"] = static_cast<double>(packed.size());
}

BENCHMARK_CAPTURE(Encode, text, TextCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, binary, BinaryCorpus)->Unit(benchmark::kMillisecond);
// Random bytes run only under Encode and Decode, not EncodeOnCores or EncodePlain.
BENCHMARK_CAPTURE(Encode, random, RandomCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeOnCores, text, TextCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EncodeOnCores, binary, BinaryCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EncodePlain, text, TextCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePlain, binary, BinaryCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, text, TextCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, binary, BinaryCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, random, RandomCorpus)->Unit(benchmark::kMillisecond);

}  // namespace
