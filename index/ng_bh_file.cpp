/*
 * Reads, writes and edits a next-generation .bh index held in memory as Header and Entries. Load
 * checks the file's length against its header's count before allocating anything, and parses every
 * record through a bounded ByteReader. Save rebuilds the whole file from Entries with a new header
 * and puts it in place through a journaled replace. DeleteRecord changes only Entries, so a Save
 * must follow for a removal to reach the file.
 */
#include "index/ng_bh_file.h"

#include <limits>

#include "index/bh_hash.h"
#include "platform/byte_order.h"
#include "platform/byte_reader.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "transaction/journaled_replace.h"

namespace kovra {

void TNGBHFile::Load() {
  FileStream file(FileName, OpenMode::Read, Share::DenyWrite);
  const uint64_t fileSize = file.Size();
  std::array<uint8_t, kBhHeaderSize> header{};
  if (fileSize < header.size()) {
    throw Error(FileName + " is not a valid .bh file: it holds " + std::to_string(fileSize) +
                " bytes, fewer than its 16-byte header");
  }
  file.ReadExact(header);
  // The stored count leaves out the closing record. It is widened first, so a count of 0xFFFFFFFF
  // gives 2^32 instead of wrapping to 0.
  const uint64_t records = uint64_t{LoadBE32(header.data() + 8)} + 1;
  // A count of 2 means 3 records: 16 + 3 * 20 = 76 bytes.
  const uint64_t needed = kBhHeaderSize + records * kNgBhRecordSize;
  if (needed > fileSize) {
    throw Error(FileName + " is shorter than its record count promises: " + std::to_string(records) +
                " records need " + std::to_string(needed) + " bytes, the file holds " +
                std::to_string(fileSize));
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(records * kNgBhRecordSize));
  file.ReadExact(bytes);
  file.Close();

  TNGBHEntries entries(static_cast<size_t>(records));
  ByteReader in(bytes, FileName);
  for (TNGBHEntry& entry : entries) {
    entry.offset = in.BE32();
    entry.size = in.BE32();
    entry.unpackedSize = in.BE32();
    entry.hash = in.BE64();
  }
  // The members are assigned only after every record has been parsed, so an Error leaves the
  // object as it was.
  Header = header;
  Entries = std::move(entries);
}

void TNGBHFile::Save() {
  if (Entries.empty()) throw Error("Cannot save " + FileName + ": the closing record is missing");
  const uint64_t fileSize = kBhHeaderSize + uint64_t{Entries.size()} * kNgBhRecordSize;
  if (fileSize > std::numeric_limits<uint32_t>::max()) {
    throw Error("Cannot save " + FileName + ": " + std::to_string(Entries.size()) +
                " records do not fit a .bh file");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(fileSize));
  uint8_t* p = bytes.data();
  // The count excludes the closing record: 3 entries store 2, with a file size of 76.
  StoreBhHeader(p, "ViV4", static_cast<uint32_t>(Entries.size() - 1), static_cast<uint32_t>(fileSize));
  p += kBhHeaderSize;
  for (const TNGBHEntry& entry : Entries) {
    StoreBE32(p, entry.offset);
    StoreBE32(p + 4, entry.size);
    StoreBE32(p + 8, entry.unpackedSize);
    StoreBE64(p + 12, entry.hash);
    p += kNgBhRecordSize;
  }
  JournaledReplaceFile target(FileName);
  target.Stream().Write(bytes.data(), bytes.size());
  target.Commit();
  // Header matches the written file only after Commit succeeds.
  std::copy(bytes.begin(), bytes.begin() + kBhHeaderSize, Header.begin());
}

bool TNGBHFile::DeleteRecord(const std::string& name) {
  const uint64_t hash = BhNameHash(name);
  for (TNGBHEntry& entry : Entries) {
    if (entry.hash != hash) continue;
    // A zero hash marks the record removed; its offset and sizes stay.
    entry.hash = 0;
    return true;
  }
  return false;
}

}  // namespace kovra
