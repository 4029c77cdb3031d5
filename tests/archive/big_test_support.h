#pragma once
// Fixtures for the BIG archive tests: archives laid out byte by byte (so that
// the layouts other tools write can be reproduced), a reader for what lies on
// disk that does not share code with the archive class, and event capture.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/big_archive.h"
#include "events/eventer.h"
#include "platform/memory_stream.h"
#include "platform/byte_order.h"
#include "support/temp_dir.h"

namespace kovra::test {

struct RawEntry {
  std::string name;
  uint32_t offset;
  std::vector<uint8_t> data;
  std::optional<uint32_t> size = std::nullopt;  // the size field when it is not data.size()
};

struct RawBig {
  std::string magic = "BIGF";
  std::vector<RawEntry> entries;
  int64_t count = -1;       // -1: number of entries
  int64_t dirLength = -1;   // -1: the real end of the directory
  uint64_t length = 0;      // 0: end of the last data
};

inline std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return bytes;
}

inline std::vector<uint8_t> BuildBig(const RawBig& big) {
  std::vector<uint8_t> dir(16);
  for (const RawEntry& e : big.entries) {
    size_t at = dir.size();
    dir.resize(at + 8);
    StoreBE32(dir.data() + at, e.offset);
    StoreBE32(dir.data() + at + 4, e.size.value_or(static_cast<uint32_t>(e.data.size())));
    dir.insert(dir.end(), e.name.begin(), e.name.end());
    dir.push_back(0);
  }
  uint64_t end = dir.size();
  for (const RawEntry& e : big.entries) end = std::max<uint64_t>(end, e.offset + e.data.size());
  if (big.length) end = big.length;
  std::vector<uint8_t> file(end, 0);
  for (const RawEntry& e : big.entries) std::copy(e.data.begin(), e.data.end(), file.begin() + e.offset);
  std::copy(dir.begin(), dir.end(), file.begin());
  std::copy(big.magic.begin(), big.magic.end(), file.begin());
  StoreLE32(file.data() + 4, static_cast<uint32_t>(end));
  StoreBE32(file.data() + 8, static_cast<uint32_t>(big.count < 0 ? big.entries.size() : big.count));
  StoreBE32(file.data() + 12, static_cast<uint32_t>(big.dirLength < 0 ? dir.size() : big.dirLength));
  return file;
}

// What a file on disk says, read independently of TfifaBIG.
struct DiskEntry {
  std::string name;
  uint32_t offset;
  uint32_t size;
  bool operator==(const DiskEntry&) const = default;
};
struct DiskBig {
  std::string magic;
  uint32_t archiveSize, count, dirLength;
  std::vector<DiskEntry> entries;
};
inline DiskBig ReadDisk(const std::vector<uint8_t>& f) {
  DiskBig d{std::string(f.begin(), f.begin() + 4), LoadLE32(&f[4]), LoadBE32(&f[8]), LoadBE32(&f[12]), {}};
  size_t p = 16;
  for (uint32_t i = 0; i < d.count; ++i) {
    DiskEntry e{"", LoadBE32(&f[p]), LoadBE32(&f[p + 4])};
    p += 8;
    while (f[p]) e.name += static_cast<char>(f[p++]);
    ++p;
    d.entries.push_back(e);
  }
  return d;
}
inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& f, uint64_t at, uint64_t n) {
  return {f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

struct CapturedEvents {
  TEventer eventer;
  std::vector<std::pair<TMessageKind, std::string>> events;
  CapturedEvents() {
    eventer.OnEvent = [this](const void*, TMessageKind kind, const std::string& text) { events.emplace_back(kind, text); };
  }
  std::vector<std::string> Texts(TMessageKind kind) const {
    std::vector<std::string> out;
    for (const auto& [k, t] : events) if (k == kind) out.push_back(t);
    return out;
  }
};

// Files of the folder, with the temporary files a rewrite might leave.
inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kovra::test

namespace kovra::test {

// An archive made by our own writer: a new archive plus one batch of additions.
inline void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  std::vector<std::unique_ptr<MemoryStream>> streams;
  std::vector<TBigAddition> additions;
  for (const auto& [name, data] : files) {
    streams.push_back(std::make_unique<MemoryStream>(data));
    additions.push_back({name, streams.back().get()});
  }
  TfifaBIG big(path, "fifa10");
  big.CreateNew();
  big.WriteDirectory(true);
  big.ApplyChanges({}, {}, additions);
  big.Close();
}

}  // namespace kovra::test
