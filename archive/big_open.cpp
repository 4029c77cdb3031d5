// Reading an archive's header and directory.
#include <algorithm>
#include <cstring>
#include <optional>

#include "archive/big_archive.h"
#include "codec/refpack.h"
#include "platform/byte_order.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "transaction/journal_recovery.h"
#include "transaction/journaled_replace.h"
#include "platform/memory_stream.h"
#include "platform/native_path.h"

namespace kovra {
namespace {

// The directory bytes from position 16 on, read from the file in growing
// blocks as the parser asks for them. The header's directory length only
// sizes the first block: other tools write it wrong, so the entries
// themselves decide where the directory ends.
class DirectoryBytes {
 public:
  DirectoryBytes(FileStream& file, uint64_t fileLength, uint64_t expected)
      : file_(file), available_(fileLength > kBigHeaderSize ? fileLength - kBigHeaderSize : 0) {
    Grow(std::max<uint64_t>(expected, 4096));
  }

  // Makes at least `n` bytes from `pos` available if the file has them;
  // returns how many are.
  uint64_t Ensure(uint64_t pos, uint64_t n) {
    while (bytes_.size() < pos + n && bytes_.size() < available_) Grow(std::max<uint64_t>(bytes_.size(), 1 << 20));
    return bytes_.size() > pos ? std::min<uint64_t>(bytes_.size() - pos, n) : 0;
  }
  // Index of the first zero byte at or after `pos`, or npos at the end of the file.
  uint64_t FindZero(uint64_t pos) {
    uint64_t scanned = pos;
    while (true) {
      if (scanned < bytes_.size()) {
        const void* hit = std::memchr(bytes_.data() + scanned, 0, bytes_.size() - scanned);
        if (hit) return static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - bytes_.data());
        scanned = bytes_.size();
      }
      if (bytes_.size() >= available_) return UINT64_MAX;
      Grow(std::max<uint64_t>(bytes_.size(), 1 << 20));
    }
  }
  const uint8_t* At(uint64_t pos) const { return bytes_.data() + pos; }
  uint64_t Loaded() const { return bytes_.size(); }

 private:
  void Grow(uint64_t more) {
    uint64_t target = std::min<uint64_t>(bytes_.size() + more, available_);
    if (target <= bytes_.size()) return;
    size_t old = bytes_.size();
    bytes_.resize(static_cast<size_t>(target));
    file_.Seek(kBigHeaderSize + old);
    file_.ReadExact(bytes_.data() + old, bytes_.size() - old);
  }

  FileStream& file_;
  uint64_t available_;
  std::vector<uint8_t> bytes_;
};

constexpr uint64_t kEntryFixedPart = 8;  // data offset and data size

}  // namespace

void TfifaBIG::Open() {
  if (FileName.empty()) return;
  Stream.reset();
  archiveHold_.reset();
  DiscardWorkingCopy();
  WasPacked = false;
  packedChanged_ = false;
  writable_ = false;
  streamIsArchive_ = false;
  for (const std::string& line : RecoverInterruptedRuns(ExtractFilePath(FileName))) {
    Report(Eventer, this, mkNote, line);
  }
  // Read only: the file keeps its bytes, mode and times until a change is
  // asked for (MakeWritable).
  auto file = std::make_unique<FileStream>(FileName, OpenMode::Read, Share::DenyWrite);
  if (IsRefPackStream(*file)) {
    // Worked on in unpacked form, from a private copy; the archive itself is
    // unpacked on disk only when it is to be changed.
    MemoryStream unpacked;
    DecompressStreamTo(*file, unpacked);
    Stream = FileStream::CreateUnnamed();
    Stream->Write(unpacked.Bytes().data(), unpacked.Bytes().size());
    archiveHold_ = std::move(file);
    WasPacked = true;
  } else {
    Stream = std::move(file);
  }
  closed_ = false;
  Entries.clear();
  InvalidateLookup();

  uint64_t length = Stream->Size();
  uint8_t raw[kBigHeaderSize] = {};
  Stream->Seek(0);
  if (length < kBigHeaderSize) throw Error(FileName + " is not a regular .big file");
  Stream->ReadExact(raw, sizeof raw);
  std::memcpy(Header.Magic.data(), raw, 4);
  if (std::memcmp(raw, "BIGF", 4) != 0 && std::memcmp(raw, "BIG4", 4) != 0) {
    throw Error(FileName + " is not a regular .big file");
  }
  Header.ArchiveSize = LoadLE32(raw + 4);
  uint32_t declared = LoadBE32(raw + 8);
  Header.DirectoryLength = LoadBE32(raw + 12);

  uint64_t expected = Header.DirectoryLength > kBigHeaderSize ? Header.DirectoryLength - kBigHeaderSize : 0;
  DirectoryBytes dir(*Stream, length, expected);
  uint64_t pos = 0;
  directoryCut_ = false;
  std::optional<size_t> cutEntry;  // the entry whose directory record the file cuts off
  for (uint32_t i = 0; i < declared; ++i) {
    uint64_t have = dir.Ensure(pos, kEntryFixedPart);
    if (have == 0) {
      directoryCut_ = true;  // the declared entries run past the end of the file
      break;
    }
    uint8_t fixed[kEntryFixedPart] = {};  // a missing field reads as 0
    std::memcpy(fixed, dir.At(pos), static_cast<size_t>(have));
    TBigEntry entry;
    entry.Offset = LoadBE32(fixed);
    entry.Size = LoadBE32(fixed + 4);
    pos += have;
    if (have < kEntryFixedPart) {
      directoryCut_ = true;
      cutEntry = Entries.size();
      Entries.push_back(std::move(entry));
      break;
    }
    uint64_t zero = dir.FindZero(pos);
    uint64_t nameEnd = zero == UINT64_MAX ? dir.Loaded() : zero;
    entry.Name.assign(reinterpret_cast<const char*>(dir.At(pos)), static_cast<size_t>(nameEnd - pos));
    if (zero == UINT64_MAX) cutEntry = Entries.size();
    Entries.push_back(std::move(entry));
    if (zero == UINT64_MAX) {
      pos = nameEnd;
      directoryCut_ = true;
      break;
    }
    pos = nameEnd + 1;
  }
  wholeEntries_ = cutEntry.value_or(Entries.size());
  unchangeable_.clear();
  if (directoryCut_) unchangeable_ = "is cut off by the end of the file";
  // In memory that size marks an entry to drop: writing such a directory
  // back would lose the entry.
  for (const TBigEntry& entry : Entries) {
    if (entry.Size == kBigDroppedSize) unchangeable_ = "holds an entry of size 4294967295 (" + entry.Name + ")";
  }
  directoryEnd_ = kBigHeaderSize + pos;
  Header.Count = static_cast<uint32_t>(Entries.size());

  // Offsets of 0 mean "missing": such an entry starts where the next entry
  // that has an offset starts, or at the end of the file.
  uint64_t next = length;
  for (size_t i = Entries.size(); i-- > 0;) {
    TBigEntry& entry = Entries[i];
    if (entry.Offset != 0) {
      next = entry.Offset;
      continue;
    }
    entry.Offset = static_cast<uint32_t>(std::min<uint64_t>(next, UINT32_MAX));
    Report(Eventer, this, mkNote, "File offset corrected for " + entry.Name + " in " + FileName);
  }
}

void TfifaBIG::MakeWritable() {
  ArchiveStream();
  if (writable_) return;
  RefuseLinkedTarget(FileName);
  if (WasPacked) {
    // The packed file stays as it is until Close packs the changed copy
    // over it in one step.
    writable_ = true;
    packedChanged_ = true;
    return;
  }
  Stream.reset();
  try {
    ClearReadOnly(FileName);
    Stream = std::make_unique<FileStream>(FileName, OpenMode::ReadWrite, Share::DenyWrite);
    streamIsArchive_ = true;
  } catch (...) {
    if (!Stream) {
      try {
        Stream = std::make_unique<FileStream>(FileName, OpenMode::Read, Share::DenyWrite);
      } catch (const Error&) {
      }
    }
    throw;
  }
  writable_ = true;
}

}  // namespace kovra
