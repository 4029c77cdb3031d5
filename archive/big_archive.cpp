/*
 * Holds the TfifaBIG members that reading and changing share: closing, which packs a changed copy
 * of a packed archive back over the file, saving bytes to the journal before they are overwritten,
 * entry checks and reads, and the name lookup. Each read member builds on the one before it:
 * UnreadableReason, then CheckReadable, then SeekEntry, then ReadEntry. FindEntry keeps a mutable
 * table from name to index. It rebuilds that table when the entry count changes or when a hit no
 * longer names its entry, so direct edits to Entries are picked up lazily.
 */
#include "archive/big_archive.h"

#include "codec/refpack.h"
#include "platform/error.h"
#include "platform/filesystem.h"

namespace kovra {

TfifaBIG::TfifaBIG(const std::string& fileName, const std::string& gameCode)
    : FileName(fileName), GameCode(gameCode) {}

// Re-packing is left to Close(): its failure must reach the caller, and an
// archive whose modification failed midway must not be packed as it is.
TfifaBIG::~TfifaBIG() {
  // Nothing is packed here, so a changed copy of a packed archive is deleted unpacked when Close
  // was not called. Stream is closed before the copy is deleted because Stream may be that copy.
  DiscardTempFile();
  Stream.reset();
  DiscardWorkingCopy();
}

void TfifaBIG::Close() {
  if (closed_) return;
  // closed_ is set before any work, so a second call does nothing, even after the packing below
  // has thrown.
  closed_ = true;
  TempStream.reset();
  archiveHold_.reset();
  writable_ = false;
  streamIsArchive_ = false;
  // With nothing changed in a packed copy, or no stream open, there is nothing to pack; only a
  // working copy, if any, is dropped.
  if (!packedChanged_ || !Stream) {
    Stream.reset();
    DiscardWorkingCopy();
    return;
  }
  packedChanged_ = false;
  // A modification that failed after writing began leaves the copy in an unknown state. Packing it
  // would overwrite the file, so the copy is dropped and the file keeps its old bytes.
  if (interrupted_) {
    Stream.reset();
    DiscardWorkingCopy();
    Report(Eventer, this, mkWarning, FileName + " is left as it was: a change to it failed midway");
    return;
  }
  try {
    Stream->Seek(0);
    // The whole unpacked archive is read into memory from offset 0. Stream is closed before
    // WritePackedFile replaces the file.
    std::vector<uint8_t> plain = Stream->ReadToEnd();
    Stream.reset();
    WritePackedFile(FileName, plain);
  } catch (...) {
    Stream.reset();
    DiscardWorkingCopy();
    throw;
  }
  DiscardWorkingCopy();
}

void TfifaBIG::DiscardWorkingCopy() noexcept {
  if (workingCopy_.empty()) return;
  DeleteFile(workingCopy_);
  workingCopy_.clear();
}

void TfifaBIG::SaveBeforeOverwrite(std::initializer_list<ByteRange> ranges) {
  SaveBeforeOverwrite(std::span<const ByteRange>(ranges.begin(), ranges.size()));
}

void TfifaBIG::SaveBeforeOverwrite(std::span<const ByteRange> ranges) {
  Transaction* transaction = CurrentTransaction();
  // Only bytes of the archive's own file go to the journal. With no transaction, or when Stream is
  // a private copy, the overwrite goes ahead unsaved.
  if (transaction && streamIsArchive_) transaction->SaveBeforeOverwrite(FileName, *Stream, ranges);
}

// Each live entry costs 8 bytes of offset and size, its name and a terminating zero. For example,
// entries named "a.dat" and "bb" give 16 + 14 + 11 = 41 bytes.
uint64_t DirectorySize(const std::vector<TBigEntry>& entries) {
  uint64_t size = kBigHeaderSize;
  for (const TBigEntry& entry : entries) {
    if (entry.Size != kBigDroppedSize) size += 9 + entry.Name.size();
  }
  return size;
}

FileStream& TfifaBIG::ArchiveStream() {
  if (!Stream) throw Error("The archive " + FileName + " is not open");
  return *Stream;
}

void TfifaBIG::CheckIndex(int32_t index) const {
  // The sign is tested first, so a negative index never wraps to a huge size_t.
  if (index < 0 || static_cast<size_t>(index) >= Entries.size()) {
    throw Error("Entry index " + std::to_string(index) + " is outside 0.." +
                std::to_string(static_cast<int64_t>(Entries.size()) - 1) + " in " + FileName);
  }
}

void TfifaBIG::RequireWholeDirectory() const {
  if (!unchangeable_.empty()) throw Error("The directory of " + FileName + " " + unchangeable_ + "; it cannot be changed");
}

std::string TfifaBIG::UnreadableReason(int32_t index) {
  CheckIndex(index);
  const TBigEntry& entry = Entries[static_cast<size_t>(index)];
  // Entries from wholeEntries_ on have fields filled with zeros, so they are reported before the
  // size and bounds tests.
  if (directoryCut_ && static_cast<size_t>(index) >= wholeEntries_) {
    return "The directory entry of " + entry.Name + " in " + FileName + " is cut off by the end of the file";
  }
  if (entry.Size == kBigDroppedSize) {
    return "The data of " + entry.Name + " in " + FileName + " cannot be read (size 4294967295)";
  }
  uint64_t length = ArchiveStream().Size();
  // The sum is taken in 64 bits so it cannot wrap under the length test: offset 0xFFFFFF00 plus
  // size 0x200 gives 0x100000100 here, not 0x100.
  uint64_t end = uint64_t{entry.Offset} + entry.Size;
  if (end > length) {
    return "The data of " + entry.Name + " in " + FileName + " runs past the end of the file (offset " +
           std::to_string(entry.Offset) + ", size " + std::to_string(entry.Size) + ", file length " +
           std::to_string(length) + ")";
  }
  return {};
}

void TfifaBIG::CheckReadable(int32_t index) {
  if (std::string reason = UnreadableReason(index); !reason.empty()) throw Error(reason);
}

void TfifaBIG::SeekEntry(int32_t index) {
  CheckReadable(index);
  Stream->Seek(Entries[static_cast<size_t>(index)].Offset);
}

std::vector<uint8_t> TfifaBIG::ReadEntry(int32_t index) {
  SeekEntry(index);
  std::vector<uint8_t> data(Entries[static_cast<size_t>(index)].Size);
  Stream->ReadExact(data.data(), data.size());
  return data;
}

uint64_t TfifaBIG::LowestDataOffset() const {
  uint64_t lowest = UINT64_MAX;
  for (const TBigEntry& entry : Entries) {
    // Empty and dropped entries hold no data, so their offsets are ignored. UINT64_MAX comes back
    // when no entry has data.
    if (entry.Size != 0 && entry.Size != kBigDroppedSize) lowest = std::min<uint64_t>(lowest, entry.Offset);
  }
  return lowest;
}

void TfifaBIG::RebuildLookup() const {
  lookup_.clear();
  lookup_.reserve(Entries.size());
  // emplace leaves an existing key alone, so a repeated name keeps its first index.
  for (size_t i = 0; i < Entries.size(); ++i) lookup_.emplace(Entries[i].Name, static_cast<int32_t>(i));
  lookupBuiltFor_ = Entries.size();
  lookupValid_ = true;
}

int32_t TfifaBIG::FindEntry(const std::string& name) const {
  // Names are compared after decoding, so flat-file words in `name` match the stored characters.
  std::string wanted = DecodeName(name);
  // Owners may edit Entries directly: a table built for another list, or one
  // whose answer no longer names the entry, is built again.
  if (!lookupValid_ || lookupBuiltFor_ != Entries.size()) RebuildLookup();
  auto it = lookup_.find(wanted);
  if (it == lookup_.end()) return -1;
  // A hit whose index now holds another name means Entries changed while keeping its count. One
  // rebuild and a second lookup then give the answer.
  if (Entries[static_cast<size_t>(it->second)].Name == wanted) return it->second;
  RebuildLookup();
  it = lookup_.find(wanted);
  return it == lookup_.end() ? -1 : it->second;
}

}  // namespace kovra
