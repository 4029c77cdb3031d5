// Replacing, deleting and adding entries in one batch.
//
// Data that fits the space its entry already occupies is overwritten in
// place when nothing else changes. As soon as an entry must move, be deleted,
// or entries are added, the whole archive is written to a temporary file
// beside it - with the fitting replacements written into that copy, never
// into the original - and the copy replaces the archive in one rename.
#include <algorithm>

#include "archive/big_archive.h"
#include "archive/big_write_io.h"
#include "platform/error.h"

namespace kovra {
namespace {

constexpr uint64_t kMaxArchiveLength = UINT32_MAX;
// A larger gap after in-place data keeps its old bytes beyond this many zeros.
constexpr uint64_t kZeroBlock = 131071;

uint64_t StreamSize(kovra::Stream& stream, const std::string& what) {
  uint64_t size = stream.Size();
  if (size >= kBigDroppedSize) {
    throw Error("The new data for " + what + " is too large for a .big archive (" + std::to_string(size) + " bytes)");
  }
  return size;
}

void RefuseOversize(const std::string& fileName, uint64_t length) {
  if (length > kMaxArchiveLength) {
    throw Error("The changes would make " + fileName + " larger than 4 GiB - 1 bytes (" + std::to_string(length) +
                " bytes); nothing was changed");
  }
}

}  // namespace

std::vector<TfifaBIG::Change> TfifaBIG::ValidateChanges(const std::vector<int32_t>& replaceIndexes,
                                                        const std::vector<kovra::Stream*>& replaceStreams,
                                                        const std::vector<TBigAddition>& additions) const {
  if (replaceIndexes.size() != replaceStreams.size()) {
    throw Error("Changes to " + FileName + ": " + std::to_string(replaceIndexes.size()) + " indexes but " +
                std::to_string(replaceStreams.size()) + " streams");
  }
  RequireWholeDirectory();
  std::vector<Change> changes;
  std::vector<bool> named(Entries.size(), false);
  for (size_t k = 0; k < replaceIndexes.size(); ++k) {
    int32_t index = replaceIndexes[k];
    CheckIndex(index);
    if (named[static_cast<size_t>(index)]) {
      throw Error("Entry " + Entries[static_cast<size_t>(index)].Name + " is named twice in one change list for " +
                  FileName);
    }
    named[static_cast<size_t>(index)] = true;
    changes.push_back({index, replaceStreams[k]});
  }
  for (const TBigAddition& addition : additions) {
    if (!addition.Data) throw Error("The addition " + addition.Name + " to " + FileName + " has no data");
    if (DecodeName(addition.Name).find('\0') != std::string::npos) {
      throw Error("The name of an addition to " + FileName + " holds a zero byte");
    }
  }
  std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.index < b.index; });
  return changes;
}

void TfifaBIG::ApplyChanges(const std::vector<int32_t>& replaceIndexes,
                            const std::vector<kovra::Stream*>& replaceStreams,
                            const std::vector<TBigAddition>& additions) {
  ArchiveStream();
  std::vector<Change> changes = ValidateChanges(replaceIndexes, replaceStreams, additions);
  MakeWritable();
  uint64_t fileLength = Stream->Size();

  if (!InDataOrder(fileLength)) {
    // Spaces between entries mean nothing here: lay the archive out anew.
    if (changes.empty() && additions.empty()) {
      WriteDirectory(false);
    } else {
      LayOutAfresh(changes, additions);
    }
    return;
  }

  const size_t n = Entries.size();
  bool relocations = false;
  std::vector<uint64_t> spaces;
  for (const Change& change : changes) {
    size_t x = static_cast<size_t>(change.index);
    uint64_t newSize = change.data ? StreamSize(*change.data, Entries[x].Name) : 0;
    bool last = x + 1 == n;
    uint64_t space = last ? AlignUp(newSize) : uint64_t{Entries[x + 1].Offset} - Entries[x].Offset;
    // Empty data also moves: the entry stays with size 0 and its space is freed.
    bool fits = change.data && newSize > 0 && space >= newSize;
    if (!fits) relocations = true;
    if (fits && last) RefuseOversize(FileName, uint64_t{Entries[x].Offset} + space);
    spaces.push_back(space);
  }

  bool directoryFits = n == 0 || DirectorySize(Entries) <= Entries.front().Offset;
  if (!relocations && additions.empty() && directoryFits) {
    ApplyInPlace(changes, spaces);
    return;
  }
  for (size_t k = 0; k < changes.size(); ++k) {
    const Change& change = changes[k];
    uint64_t newSize = change.data ? change.data->Size() : 0;
    if (change.data && newSize > 0 && spaces[k] >= newSize) {
      Report(Eventer, this, mkDetail,
             "In-BIG replacing: " + Entries[static_cast<size_t>(change.index)].Name + " [space: " +
                 std::to_string(spaces[k]) + ", size: " + std::to_string(newSize) + "]");
    }
  }
  ApplyThroughTempFile(changes, additions, fileLength);
}

void TfifaBIG::ApplyInPlace(const std::vector<Change>& changes, const std::vector<uint64_t>& spaces) {
  FileStream& stream = *Stream;
  // Everything this write touches is kept first, in one flush of the journal.
  std::vector<ByteRange> touched{{0, std::max(directoryEnd_, DirectorySize(Entries))}};
  for (size_t k = 0; k < changes.size(); ++k) {
    const TBigEntry& entry = Entries[static_cast<size_t>(changes[k].index)];
    const uint64_t newSize = changes[k].data->Size();
    uint64_t length = newSize + std::min(spaces[k] - newSize, kZeroBlock);
    // The last entry's write also cuts the file after it: the old tail is kept too.
    if (static_cast<size_t>(changes[k].index) + 1 == Entries.size()) {
      length = std::max(length, stream.Size() - std::min<uint64_t>(stream.Size(), entry.Offset));
    }
    touched.push_back({entry.Offset, length});
  }
  SaveBeforeOverwrite(touched);
  const std::vector<TBigEntry> entriesBefore = Entries;
  const TBigHeader headerBefore = Header;
  try {
    WriteInPlace(changes, spaces);
  } catch (...) {
    // With the bytes kept, a failed write is put back and the archive is as
    // it was; without them it stays marked as interrupted.
    Transaction* transaction = CurrentTransaction();
    if (transaction && streamIsArchive_) {
      transaction->UndoOverwrites(FileName, stream);
      Entries = entriesBefore;
      Header = headerBefore;
      InvalidateLookup();
      interrupted_ = false;
    }
    directorySaved_ = false;
    throw;
  }
}

void TfifaBIG::WriteInPlace(const std::vector<Change>& changes, const std::vector<uint64_t>& spaces) {
  FileStream& stream = *Stream;
  const size_t n = Entries.size();
  interrupted_ = true;
  for (size_t k = 0; k < changes.size(); ++k) {
    TBigEntry& entry = Entries[static_cast<size_t>(changes[k].index)];
    kovra::Stream& data = *changes[k].data;
    uint64_t newSize = data.Size();
    Report(Eventer, this, mkDetail,
           "In-BIG replacing: " + entry.Name + " [space: " + std::to_string(spaces[k]) + ", size: " +
               std::to_string(newSize) + "]");
    stream.Seek(entry.Offset);
    big_io::CopyWhole(data, stream);
    big_io::WriteZeros(stream, std::min(spaces[k] - newSize, kZeroBlock));
    if (static_cast<size_t>(changes[k].index) + 1 == n) big_io::SetSize(stream, stream.Position());
    entry.Size = static_cast<uint32_t>(newSize);
  }
  directorySaved_ = true;
  WriteDirectory(false);  // clears `interrupted_` once the directory is whole
  directorySaved_ = false;
}

void TfifaBIG::ApplyThroughTempFile(const std::vector<Change>& changes, const std::vector<TBigAddition>& additions,
                                    uint64_t fileLength) {
  FileStream& stream = *Stream;
  const size_t n = Entries.size();
  auto next = [&](size_t x) -> uint64_t { return x + 1 < n ? Entries[x + 1].Offset : fileLength; };

  // The plan: new sizes, the length the archive has once the last entry is
  // rewritten in place, and every new offset - all before a byte is written.
  struct Step {
    uint64_t newSize;
    bool fits;
    uint64_t space;
  };
  std::vector<Step> steps;
  std::vector<TBigEntry> entries = Entries;
  uint64_t dataEnd = fileLength;
  for (const Change& change : changes) {
    size_t x = static_cast<size_t>(change.index);
    uint64_t newSize = change.data ? change.data->Size() : 0;
    bool last = x + 1 == n;
    uint64_t space = last ? AlignUp(newSize) : next(x) - Entries[x].Offset;
    bool fits = change.data && newSize > 0 && space >= newSize;
    if (fits && last) dataEnd = uint64_t{Entries[x].Offset} + space;
    steps.push_back({newSize, fits, space});
    entries[x].Size = change.data ? static_cast<uint32_t>(newSize) : kBigDroppedSize;
  }
  std::vector<uint64_t> additionSizes;
  for (const TBigAddition& addition : additions) {
    additionSizes.push_back(StreamSize(*addition.Data, addition.Name));
    entries.push_back({DecodeName(addition.Name), 0, static_cast<uint32_t>(additionSizes.back())});
  }
  uint64_t paddedEnd = additions.empty() ? dataEnd : AlignUp(dataEnd);
  uint64_t directorySpace = AlignUp(DirectorySize(entries));
  RefuseOversize(FileName, directorySpace);
  uint64_t dataStart = n > 0 ? Entries.front().Offset : paddedEnd;
  // New position = old position + shift + the growth of the moved entries before it.
  int64_t shift = static_cast<int64_t>(directorySpace) - static_cast<int64_t>(dataStart);
  int64_t growth = 0;
  for (size_t x = 0, k = 0; x < n; ++x) {
    entries[x].Offset = static_cast<uint32_t>(static_cast<int64_t>(Entries[x].Offset) + shift + growth);
    RefuseOversize(FileName, static_cast<uint64_t>(static_cast<int64_t>(Entries[x].Offset) + shift + growth));
    if (k < changes.size() && static_cast<size_t>(changes[k].index) == x) {
      if (!steps[k].fits) {
        uint64_t newSpace = steps[k].newSize > 0 ? AlignUp(steps[k].newSize) : 0;
        growth += static_cast<int64_t>(newSpace) - static_cast<int64_t>(next(x) - Entries[x].Offset);
      }
      ++k;
    }
  }
  uint64_t additionsStart = static_cast<uint64_t>(static_cast<int64_t>(paddedEnd) + shift + growth);
  uint64_t length = additionsStart;
  for (size_t a = 0; a < additions.size(); ++a) {
    RefuseOversize(FileName, length);
    entries[n + a].Offset = static_cast<uint32_t>(length);
    length += AlignUp(additionSizes[a]);
  }
  RefuseOversize(FileName, length);

  CreateTempFile();
  try {
    FileStream& out = *TempStream;
    big_io::WriteZeros(out, directorySpace);
    uint64_t pos = dataStart;
    for (size_t k = 0; k < changes.size(); ++k) {
      size_t x = static_cast<size_t>(changes[k].index);
      const TBigEntry& entry = Entries[x];
      const Step& step = steps[k];
      if (pos < entry.Offset) big_io::CopyRange(stream, pos, out, entry.Offset - pos);
      if (step.fits) {
        big_io::CopyWhole(*changes[k].data, out);
        uint64_t zeros = std::min(step.space - step.newSize, kZeroBlock);
        big_io::WriteZeros(out, zeros);
        pos = x + 1 == n ? dataEnd : entry.Offset + step.newSize + zeros;
        continue;
      }
      Report(Eventer, this, mkDetail, (step.newSize > 0 ? "Replacing: " : "Deleting: ") + entry.Name);
      if (changes[k].data) {
        big_io::CopyWhole(*changes[k].data, out);
        big_io::WriteZeros(out, AlignUp(step.newSize) - step.newSize);
      }
      pos = next(x);
    }
    if (pos < dataEnd) big_io::CopyRange(stream, pos, out, dataEnd - pos);
    big_io::WriteZeros(out, paddedEnd - dataEnd);
    for (size_t a = 0; a < additions.size(); ++a) {
      Report(Eventer, this, mkDetail, "Adding: " + additions[a].Name);
      big_io::CopyWhole(*additions[a].Data, out);
      big_io::WriteZeros(out, AlignUp(additionSizes[a]) - additionSizes[a]);
    }
    if (out.Position() != length) {
      throw Error("Internal error rewriting " + FileName + ": wrote " + std::to_string(out.Position()) +
                  " bytes, planned " + std::to_string(length));
    }
    ReplaceWithTempFile(std::move(entries));
  } catch (...) {
    DiscardTempFile();
    throw;
  }
}

}  // namespace kovra
