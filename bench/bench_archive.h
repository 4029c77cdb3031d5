#pragma once
// Generated game data for the benchmarks: bytes that do not compress, and
// compact archives written directly with their FAT records.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive/big_archive.h"
#include "index/fat_file.h"
#include "index/fat_hash.h"
#include "platform/byte_order.h"
#include "platform/file_stream.h"

namespace kovra::bench {

// Bytes that do not compress, quickly.
inline void Fill(std::vector<uint8_t>& out, uint64_t seed) {
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i + 8 <= out.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    StoreLE64(out.data() + i, x);
  }
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FileStream out(path, OpenMode::CreateTruncate);
  out.Write(bytes.data(), bytes.size());
}

// Writes a compact archive of `entries` (name, size) at `path` and adds
// their FAT records as archive `slot`. `data(i, bytes)` fills the bytes of
// entry i (sized already), or returns false to leave them a hole of a sparse
// file. Returns the archive's length.
inline uint64_t WriteBenchArchive(const std::string& path, const std::vector<std::pair<std::string, uint32_t>>& entries,
                                  TfifaFAT& fat, uint8_t slot,
                                  const std::function<bool(size_t, std::vector<uint8_t>&)>& data) {
  std::vector<uint8_t> dir(16);
  for (const auto& entry : entries) dir.resize(dir.size() + 9 + entry.first.size());
  uint64_t offset = AlignUp(dir.size());
  FileStream out(path, OpenMode::CreateTruncate);
  std::vector<uint8_t> bytes;
  size_t at = 16;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [name, size] = entries[i];
    StoreBE32(dir.data() + at, static_cast<uint32_t>(offset));
    StoreBE32(dir.data() + at + 4, size);
    std::memcpy(dir.data() + at + 8, name.data(), name.size());
    at += 9 + name.size();
    TFatEntry record;
    record.hash = FatNameHash(name, 20);
    record.index = static_cast<uint32_t>(i);
    record.size = size;
    fat.AddEntry(slot, record);
    bytes.resize(size);
    if (data(i, bytes)) {
      out.Seek(offset);
      out.Write(bytes.data(), bytes.size());
    }
    offset += AlignUp(size);
  }
  std::memcpy(dir.data(), "BIGF", 4);
  StoreLE32(dir.data() + 4, static_cast<uint32_t>(offset));
  StoreBE32(dir.data() + 8, static_cast<uint32_t>(entries.size()));
  StoreBE32(dir.data() + 12, static_cast<uint32_t>(dir.size()));
  out.Seek(0);
  out.Write(dir.data(), dir.size());
  out.SetSize(offset);
  return offset;
}

}  // namespace kovra::bench
