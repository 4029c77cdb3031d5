// Creating archives, writing the directory, and the temporary file through
// which every rewrite replaces the archive.
#include <algorithm>
#include <cstring>

#include "archive/big_archive.h"
#include "archive/big_write_io.h"
#include "platform/byte_order.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "transaction/journaled_replace.h"

namespace kovra {
namespace {

constexpr uint64_t kMaxArchiveLength = UINT32_MAX;

std::vector<uint8_t> DirectoryBytes(const TBigHeader& header, const std::vector<TBigEntry>& entries,
                                    uint64_t archiveSize) {
  std::vector<uint8_t> bytes(kBigHeaderSize);
  uint32_t count = 0;
  for (const TBigEntry& entry : entries) {
    if (entry.Size == kBigDroppedSize) continue;
    ++count;
    size_t at = bytes.size();
    bytes.resize(at + 8 + entry.Name.size() + 1);
    StoreBE32(bytes.data() + at, entry.Offset);
    StoreBE32(bytes.data() + at + 4, entry.Size);
    std::memcpy(bytes.data() + at + 8, entry.Name.data(), entry.Name.size());
  }
  std::memcpy(bytes.data(), header.Magic.data(), 4);
  StoreLE32(bytes.data() + 4, static_cast<uint32_t>(archiveSize));
  StoreBE32(bytes.data() + 8, count);
  StoreBE32(bytes.data() + 12, static_cast<uint32_t>(bytes.size()));
  return bytes;
}

}  // namespace

void TfifaBIG::CreateNew() {
  Stream.reset();
  archiveHold_.reset();
  DiscardWorkingCopy();
  if (Transaction* transaction = CurrentTransaction()) {
    // Made beside its name and put in place when the run commits.
    std::string temp;
    Stream = CreateJournaledTempFileBeside(FileName, "~tmp", temp);
    transaction->AddRename(temp, FileName);
    streamIsArchive_ = false;
  } else {
    if (FileExists(FileName)) ClearReadOnly(FileName);
    Stream = std::make_unique<FileStream>(FileName, OpenMode::CreateTruncate, Share::DenyWrite);
    streamIsArchive_ = true;
  }
  writable_ = true;
  packedChanged_ = false;
  Header = TBigHeader{};
  Entries.clear();
  InvalidateLookup();
  directoryCut_ = false;
  unchangeable_.clear();
  wholeEntries_ = 0;
  directoryEnd_ = kBigHeaderSize;
  closed_ = false;
  WasPacked = false;
}

void TfifaBIG::WriteDirectoryTo(FileStream& target, const std::vector<TBigEntry>& entries, uint64_t archiveSize) {
  std::vector<uint8_t> bytes = DirectoryBytes(Header, entries, archiveSize);
  target.Seek(0);
  big_io::WriteBytes(target, bytes);
}

void TfifaBIG::WriteDirectory(bool reserveSpace) {
  ArchiveStream();
  RequireWholeDirectory();
  uint64_t dirSize = DirectorySize(Entries);
  uint64_t space = reserveSpace ? AlignUp(dirSize) : dirSize;
  uint64_t firstData = LowestDataOffset();
  if (space > firstData) {
    throw Error("The directory of " + FileName + " (" + std::to_string(space) +
                " bytes) would overwrite entry data at offset " + std::to_string(firstData));
  }
  uint64_t archiveSize = std::max(Stream->Size(), space);
  if (archiveSize > kMaxArchiveLength) {
    throw Error(FileName + " would be larger than 4 GiB - 1 bytes (" + std::to_string(archiveSize) + ")");
  }
  MakeWritable();
  if (!directorySaved_) SaveBeforeOverwrite({ByteRange{0, std::max(space, directoryEnd_)}});
  FileStream& stream = *Stream;
  interrupted_ = true;
  if (reserveSpace) {
    stream.Seek(0);
    big_io::WriteZeros(stream, space);
  }
  std::erase_if(Entries, [](const TBigEntry& entry) { return entry.Size == kBigDroppedSize; });
  InvalidateLookup();
  WriteDirectoryTo(stream, Entries, archiveSize);
  Header.ArchiveSize = static_cast<uint32_t>(archiveSize);
  Header.Count = static_cast<uint32_t>(Entries.size());
  Header.DirectoryLength = static_cast<uint32_t>(dirSize);
  directoryEnd_ = dirSize;
  stream.Seek(0);
  interrupted_ = false;
}

void TfifaBIG::CreateTempFile() {
  Report(Eventer, this, mkDetail, "Creating temporary file for " + FileName);
  DiscardTempFile();
  // Beside the archive, so that the final rename stays on one volume and
  // never copies.
  TempStream = CreateJournaledTempFileBeside(FileName, "~tmp", TempFileName);
}

void TfifaBIG::DiscardTempFile() noexcept {
  if (TempFileName.empty()) return;
  TempStream.reset();
  DeleteFile(TempFileName);
  TempFileName.clear();
}

void TfifaBIG::AbandonRewrite() noexcept {
  DiscardTempFile();
  // The archive is whole as it was; holding it again is all that is left to
  // do, and a failure here must not hide the one being reported.
  try {
    Stream = std::make_unique<FileStream>(FileName, OpenMode::ReadWrite, Share::DenyWrite);
  } catch (...) {
  }
}

void TfifaBIG::ReplaceWithTempFile(std::vector<TBigEntry> entries) {
  FileStream& temp = *TempStream;
  uint64_t archiveSize = temp.Size();
  std::erase_if(entries, [](const TBigEntry& entry) { return entry.Size == kBigDroppedSize; });
  WriteDirectoryTo(temp, entries, archiveSize);
  big_io::Flush(temp);
  Transaction* transaction = CurrentTransaction();
  if (WasPacked || transaction) {
    // The archive's file stays as it is for now: a packed archive goes on
    // in this copy until Close packs it; a running transaction renames the
    // copy into place when it commits.
    Stream.reset();
    if (WasPacked) {
      DiscardWorkingCopy();
      workingCopy_ = TempFileName;
    } else {
      try {
        CopyOwnerAndMode(FileName, TempFileName);
        ClearReadOnly(TempFileName);
        transaction->AddRename(TempFileName, FileName);
      } catch (...) {
        AbandonRewrite();
        throw;
      }
    }
    Stream = std::move(TempStream);
    TempFileName.clear();
    streamIsArchive_ = false;
    writable_ = true;
    AdoptRewrite(std::move(entries), archiveSize);
    return;
  }
  TempStream.reset();

  // Our own hold on the archive has to go before the rename; the old file
  // stays whole until the rename replaces it in one step.
  Stream.reset();
  try {
    if (IsFileHeld(FileName)) throw Error("Cannot replace " + FileName + ": it is in use by another process");
    CopyOwnerAndMode(FileName, TempFileName);
    ClearReadOnly(TempFileName);
    big_io::Rename(TempFileName, FileName);
  } catch (...) {
    AbandonRewrite();
    throw;
  }
  TempFileName.clear();
  Stream = std::make_unique<FileStream>(FileName, OpenMode::ReadWrite, Share::DenyWrite);
  streamIsArchive_ = true;
  AdoptRewrite(std::move(entries), archiveSize);
}

void TfifaBIG::AdoptRewrite(std::vector<TBigEntry> entries, uint64_t archiveSize) {
  Entries = std::move(entries);
  InvalidateLookup();
  Header.ArchiveSize = static_cast<uint32_t>(archiveSize);
  Header.Count = static_cast<uint32_t>(Entries.size());
  Header.DirectoryLength = static_cast<uint32_t>(DirectorySize(Entries));
  directoryEnd_ = Header.DirectoryLength;
  interrupted_ = false;
}

}  // namespace kovra
