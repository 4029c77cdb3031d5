// Writing an archive anew: the aligned directory, then every entry's data in
// directory order, each padded to 256 bytes, without gaps.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "archive/big_archive.h"
#include "archive/big_write_io.h"
#include "platform/error.h"

namespace kovra {
namespace {

// Overwrites `count` (< 256) bytes at `offset` with zeros unless they are.
void ClearPadding(FileStream& file, uint64_t offset, uint64_t count) {
  uint8_t bytes[kBigAlignment];
  file.Seek(offset);
  file.ReadExact(bytes, static_cast<size_t>(count));
  if (std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0; })) return;
  file.Seek(offset);
  big_io::WriteZeros(file, count);
}

}  // namespace

void TfifaBIG::Rebuild() {
  ArchiveStream();
  RequireWholeDirectory();
  MakeWritable();
  if (Entries.empty()) {
    WriteDirectory(false);
    return;
  }
  LayOutAfresh({}, {});
}

void TfifaBIG::LayOutAfresh(const std::vector<Change>& changes, const std::vector<TBigAddition>& additions) {
  FileStream& stream = ArchiveStream();
  std::map<size_t, kovra::Stream*> changed;
  for (const Change& change : changes) changed[static_cast<size_t>(change.index)] = change.data;

  std::vector<TBigEntry> entries = Entries;
  std::vector<kovra::Stream*> sources(entries.size(), nullptr);  // null: the archive's own data
  for (auto [x, data] : changed) {
    sources[x] = data;
    uint64_t size = data ? data->Size() : 0;
    if (data && size >= kBigDroppedSize) throw Error("The new data for " + entries[x].Name + " is too large");
    entries[x].Size = data ? static_cast<uint32_t>(size) : kBigDroppedSize;
  }
  for (const TBigAddition& addition : additions) {
    uint64_t size = addition.Data->Size();
    if (size >= kBigDroppedSize) throw Error("The data for " + addition.Name + " is too large");
    entries.push_back({DecodeName(addition.Name), 0, static_cast<uint32_t>(size)});
    sources.push_back(addition.Data);
  }

  // Every old entry that is copied must lie inside the file, and the result
  // inside 4 GiB, before the first byte is written.
  uint64_t fileLength = stream.Size();
  uint64_t length = AlignUp(DirectorySize(entries));
  for (size_t i = 0; i < entries.size(); ++i) {
    TBigEntry& entry = entries[i];
    if (entry.Size == kBigDroppedSize) continue;
    if (i < Entries.size() && !changed.count(i) && uint64_t{entry.Offset} + entry.Size > fileLength) {
      throw Error("The data of " + entry.Name + " in " + FileName + " runs past the end of the file (offset " +
                  std::to_string(entry.Offset) + ", size " + std::to_string(entry.Size) + ", file length " +
                  std::to_string(fileLength) + ")");
    }
    if (length > UINT32_MAX) break;
    entry.Offset = static_cast<uint32_t>(length);
    length += AlignUp(entry.Size);
  }
  if (length > UINT32_MAX) {
    throw Error("Rewriting " + FileName + " would make it larger than 4 GiB - 1 bytes (" + std::to_string(length) +
                " bytes); nothing was changed");
  }

  std::vector<uint64_t> oldOffsets;
  for (const TBigEntry& entry : Entries) oldOffsets.push_back(entry.Offset);
  WriteProgress progress(Eventer, FileName, length);
  CreateTempFile();
  try {
    FileStream& out = *TempStream;
    big_io::WriteZeros(out, AlignUp(DirectorySize(entries)));
    for (size_t i = 0; i < entries.size();) {
      const TBigEntry& entry = entries[i];
      bool isChange = i < Entries.size() && changed.count(i);
      if (isChange) {
        Report(Eventer, this, mkDetail,
               (entry.Size != kBigDroppedSize && entry.Size > 0 ? "Replacing: " : "Deleting: ") + entry.Name);
      }
      if (i >= Entries.size()) Report(Eventer, this, mkDetail, "Adding: " + additions[i - Entries.size()].Name);
      if (entry.Size == kBigDroppedSize) {
        ++i;
        continue;
      }
      if (sources[i]) {
        big_io::CopyWhole(*sources[i], out);
        big_io::WriteZeros(out, AlignUp(entry.Size) - entry.Size);
        ++i;
        continue;
      }
      // Unchanged entries that already lie back to back go over in one copy,
      // their padding included; padding that held other bytes than zeros is
      // then cleared in the copy, where it is still in memory.
      uint64_t runStart = oldOffsets[i];
      uint64_t runLength = 0;
      uint64_t tailZeros = 0;
      std::vector<std::pair<uint64_t, uint64_t>> paddings;  // (offset in the run, length)
      while (i < Entries.size() && !sources[i] && !changed.count(i) && entries[i].Size != kBigDroppedSize &&
             oldOffsets[i] == runStart + runLength) {
        uint64_t size = entries[i].Size;
        uint64_t padding = AlignUp(size) - size;
        ++i;
        if (oldOffsets[i - 1] + size + padding > fileLength) {
          runLength += size;
          tailZeros = padding;
          break;
        }
        if (padding > 0) paddings.emplace_back(runLength + size, padding);
        runLength += size + padding;
      }
      uint64_t runOut = out.Position();
      big_io::CopyRange(stream, runStart, out, runLength);
      for (auto [at, length] : paddings) ClearPadding(out, runOut + at, length);
      out.Seek(runOut + runLength);
      big_io::WriteZeros(out, tailZeros);
    }
    ReplaceWithTempFile(std::move(entries));
  } catch (...) {
    DiscardTempFile();
    throw;
  }
}

}  // namespace kovra
