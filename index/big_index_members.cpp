// The members of TfifaBIG that derive index records from an archive's
// directory: the FAT record of one entry and the two .bh layouts.
#include <limits>

#include "archive/big_archive.h"
#include "index/bh_hash.h"
#include "index/bh_path.h"
#include "index/fat_hash.h"
#include "index/ng_bh_file.h"
#include "index/refpack_peek.h"
#include "platform/byte_order.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "transaction/journaled_replace.h"

namespace kovra {

namespace {

// Every member below that reads archive data goes through this, so a closed archive raises an
// Error naming the file instead of dereferencing a null stream.
FileStream& OpenStream(TfifaBIG& big) {
  if (!big.Stream) throw Error(big.FileName + " is not open");
  return *big.Stream;
}

// An index must never be written over the archive it describes.
void RefuseArchiveAsTarget(const TfifaBIG& big, const std::string& fileName) {
  // Equal text is caught first, and IsSameFile is asked for names that differ as text.
  if (fileName == big.FileName || IsSameFile(fileName, big.FileName)) {
    throw Error("Cannot write the index " + fileName + " over the archive " + big.FileName);
  }
}

}  // namespace

// Takes the record width from GameCode, so the hash has the width that game's FAT records store.
void TfifaBIG::GetFatEntry(int32_t index, TFatEntry& entry) { GetFatEntry(index, FatRecordSize(GameCode), entry); }

void TfifaBIG::GetFatEntry(int32_t index, int32_t recordSize, TFatEntry& entry) {
  // A negative or too-large index raises before the stream is checked or read.
  if (index < 0 || static_cast<size_t>(index) >= Entries.size()) {
    throw Error("Entry index " + std::to_string(index) + " is outside the directory of " + FileName);
  }
  FileStream& stream = OpenStream(*this);
  const TBigEntry& big = Entries[static_cast<size_t>(index)];
  // Resetting first gives every field not set below, such as the archive number, its default
  // value.
  entry = TFatEntry{};
  entry.hash = FatNameHash(big.Name, recordSize);
  entry.index = static_cast<uint32_t>(index);
  // For data that PeekRefPackSize recognises, the record gets the unpacked size and flag 1;
  // otherwise it gets the stored size and the flag keeps its default.
  if (std::optional<uint32_t> unpacked = PeekRefPackSize(stream, big.Offset, big.Size)) {
    entry.size = *unpacked;
    entry.compressed = 1;
  } else {
    entry.size = big.Size;
  }
}

std::vector<uint8_t> TfifaBIG::OffsetTableBytes() const {
  // Each entry takes 8 bytes: a big-endian 32-bit offset and size. The header stores the file size
  // in 32 bits, which is where the limit comes from.
  const uint64_t fileSize = kBhHeaderSize + uint64_t{Entries.size()} * 8;
  if (fileSize > std::numeric_limits<uint32_t>::max()) throw Error("too many entries for a .bh file");
  std::vector<uint8_t> bytes(static_cast<size_t>(fileSize));
  uint8_t* p = bytes.data();
  StoreBhHeader(p, "BINF", static_cast<uint32_t>(Entries.size()), static_cast<uint32_t>(fileSize));
  p += kBhHeaderSize;
  for (const TBigEntry& entry : Entries) {
    StoreBE32(p, entry.Offset);
    StoreBE32(p + 4, entry.Size);
    p += 8;
  }
  return bytes;
}

bool TfifaBIG::WriteOffsetTable(const std::string& fileName) {
  // Both the refusal and the size check run before the journaled target is opened; a size failure
  // is rewrapped with the target's name.
  RefuseArchiveAsTarget(*this, fileName);
  std::vector<uint8_t> bytes;
  try {
    bytes = OffsetTableBytes();
  } catch (const Error& e) {
    throw Error("Cannot write " + fileName + ": " + e.what());
  }
  JournaledReplaceFile target(fileName);
  target.Stream().Write(bytes.data(), bytes.size());
  return target.Commit();
}

TNGBHEntries NextGenerationBhRecords(TfifaBIG& big) {
  FileStream& stream = OpenStream(big);
  const uint64_t archiveSize = stream.Size();
  // The closing record stores the archive size as a 32-bit offset, so a larger archive cannot be
  // described.
  if (archiveSize > std::numeric_limits<uint32_t>::max()) {
    throw Error(big.FileName + " is larger than a .bh file can describe");
  }
  TNGBHEntries records;
  // One slot more than the entries, for the closing record.
  records.reserve(big.Entries.size() + 1);
  for (const TBigEntry& entry : big.Entries) {
    TNGBHEntry record;
    record.offset = entry.Offset;
    record.size = entry.Size;
    // Entries that PeekRefPackSize does not recognise get an unpacked size of 0.
    record.unpackedSize = PeekRefPackSize(stream, entry.Offset, entry.Size).value_or(0);
    record.hash = BhNameHash(entry.Name);
    records.push_back(record);
  }
  // The closing record marks where the last entry's data region ends; its other fields keep their
  // defaults.
  TNGBHEntry closing;
  closing.offset = static_cast<uint32_t>(archiveSize);
  records.push_back(closing);
  return records;
}

void TfifaBIG::MakeBH(const std::string& fileName) {
  RefuseArchiveAsTarget(*this, fileName);
  TNGBHFile bh(fileName);
  try {
    // All records are built before Save, and a failure is rewrapped with the target's name.
    bh.Entries = NextGenerationBhRecords(*this);
  } catch (const Error& e) {
    throw Error("Cannot write " + fileName + ": " + e.what());
  }
  bh.Save();
}

}  // namespace kovra
