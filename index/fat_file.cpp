/*
 * Reads, checks and writes the FAT file described in the header, and keeps hash and position
 * lookups over its records. Load reads the whole file, parses names with NameFromField and records
 * with UnpackRecord, and assigns the object's fields only after every read has succeeded. Bytes
 * and Save run CheckStorable before FatBytes serialises with PackRecord, and Save hands the result
 * to a journaled replace. The lookups share two maps built lazily: UpdateIndex extends them as
 * Entries grows, and RebuildIndex discards them when a hit no longer matches its record.
 */
#include "index/fat_file.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "index/fat_hash.h"
#include "platform/byte_order.h"
#include "platform/byte_reader.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "transaction/journaled_replace.h"

namespace kovra {

namespace {

// Each header block holds three 32-bit values. FatBytes and Load count two such blocks around the
// name table.
constexpr size_t kHeaderBlockSize = 12;
constexpr uint8_t kSmallRecordCompressedBit = 0x80;
// The 12-byte record has 16 bits for the index, and 7 bits for the archive number beside the
// compressed flag in the top bit.
constexpr uint32_t kSmallRecordIndexLimit = 0x10000;
constexpr uint32_t kSmallRecordBigLimit = 0x80;

Error InvalidFat(const std::string& fileName) { return Error(fileName + " is not a valid FAT file"); }

// The archive number fills the upper 32 bits and the position the lower ones, so each pair gets
// its own key: archive 2, position 5 gives 0x200000005.
uint64_t PositionKey(uint8_t bigNumber, uint32_t position) {
  return (uint64_t{bigNumber} << 32) | position;
}

// A 16-byte name field: up to the first zero byte, without the spaces and
// control characters around it.
std::string NameFromField(std::span<const uint8_t> field) {
  // A field holding "  a.big" followed by zero bytes yields "a.big".
  size_t end = 0;
  while (end < field.size() && field[end] != 0) ++end;
  size_t begin = 0;
  while (begin < end && field[begin] <= 32) ++begin;
  while (end > begin && field[end - 1] <= 32) --end;
  return std::string(reinterpret_cast<const char*>(field.data()) + begin, end - begin);
}

// Fields are read in layout order. Any recordSize other than 12 is read as a 20-byte record; Load
// only passes 12 or 20.
TFatEntry UnpackRecord(ByteReader& in, int32_t recordSize) {
  TFatEntry entry;
  if (recordSize == kFatSmallRecordSize) {
    entry.hash = in.LE32();
    entry.index = in.LE16();
    entry.reserved = in.U8();
    const uint8_t packed = in.U8();
    // A packed byte of 0x83 reads as archive 3, compressed.
    entry.bigNumber = packed & 0x7F;
    entry.compressed = (packed & kSmallRecordCompressedBit) ? 1 : 0;
    entry.size = in.LE32();
  } else {
    entry.hash = in.LE64();
    entry.index = in.LE32();
    entry.size = in.LE32();
    entry.bigNumber = in.U8();
    entry.compressed = in.U8();
    entry.reserved = in.LE16();
  }
  return entry;
}

void PackRecord(uint8_t* out, const TFatEntry& entry, int32_t recordSize) {
  if (recordSize == kFatSmallRecordSize) {
    StoreLE32(out, static_cast<uint32_t>(entry.hash));
    StoreLE16(out + 4, static_cast<uint16_t>(entry.index));
    out[6] = static_cast<uint8_t>(entry.reserved);
    // CheckStorable has limited compressed to 0 or 1 and bigNumber to below 128, so the sum fits
    // one byte: flag 1 with archive 3 gives 0x83.
    out[7] = static_cast<uint8_t>(entry.compressed * kSmallRecordCompressedBit + entry.bigNumber);
    StoreLE32(out + 8, entry.size);
  } else {
    StoreLE64(out, entry.hash);
    StoreLE32(out + 8, entry.index);
    StoreLE32(out + 12, entry.size);
    out[16] = entry.bigNumber;
    out[17] = entry.compressed;
    StoreLE16(out + 18, static_cast<uint16_t>(entry.reserved));
  }
}

// Refuses, before anything is written, every value the record width cannot hold.
void CheckStorable(const TfifaFAT& fat) {
  const std::string prefix = "Cannot save " + fat.FileName + ": ";
  if (fat.RecordSize != kFatSmallRecordSize && fat.RecordSize != kFatLargeRecordSize) {
    throw Error(prefix + "record size " + std::to_string(fat.RecordSize) + " is neither 12 nor 20");
  }
  for (size_t i = 0; i < fat.BigNames.size(); ++i) {
    if (fat.BigNames[i].size() > static_cast<size_t>(kFatArchiveNameSize)) {
      throw Error(prefix + "archive name \"" + fat.BigNames[i] + "\" is longer than 16 characters");
    }
  }
  // Load reads both counts back as signed 32-bit values, hence the int32 limit.
  if (fat.BigNames.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
      fat.Entries.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw Error(prefix + "too many names or records");
  }
  // The checks below apply only to the narrower fields of 12-byte records.
  if (fat.RecordSize != kFatSmallRecordSize) return;
  for (size_t i = 0; i < fat.Entries.size(); ++i) {
    const TFatEntry& e = fat.Entries[i];
    const std::string record = "record " + std::to_string(i) + " has ";
    if (e.index >= kSmallRecordIndexLimit) {
      throw Error(prefix + record + "index " + std::to_string(e.index) +
                  "; 12-byte records hold indexes below 65536");
    }
    if (e.bigNumber >= kSmallRecordBigLimit) {
      throw Error(prefix + record + "archive number " + std::to_string(e.bigNumber) +
                  "; 12-byte records hold archive numbers below 128");
    }
    if (e.compressed > 1) {
      throw Error(prefix + record + "compressed flag " + std::to_string(e.compressed) +
                  "; 12-byte records hold 0 or 1");
    }
  }
}

std::vector<uint8_t> FatBytes(const TfifaFAT& fat) {
  const size_t names = fat.BigNames.size();
  const size_t recordSize = static_cast<size_t>(fat.RecordSize);
  // Two header blocks, N name fields of 16 bytes, C records and the 4-byte trailer: 100 names and
  // no records give 24 + 1600 + 4 = 1628 bytes. The vector starts zeroed, which pads each name
  // field.
  std::vector<uint8_t> bytes(2 * kHeaderBlockSize + names * kFatArchiveNameSize +
                             fat.Entries.size() * recordSize + 4);
  uint8_t* p = bytes.data();
  // Magic is written back as held, not forced to "BFAT".
  std::copy(fat.Magic.begin(), fat.Magic.end(), p);
  StoreLE32(p + 4, fat.HeaderValue);
  StoreLE32(p + 8, static_cast<uint32_t>(names));
  p += kHeaderBlockSize;
  for (const std::string& name : fat.BigNames) {
    std::copy(name.begin(), name.end(), p);  // the rest of the field stays zero
    p += kFatArchiveNameSize;
  }
  StoreLE32(p, fat.Marker);
  StoreLE32(p + 4, static_cast<uint32_t>(fat.RecordSize));
  StoreLE32(p + 8, static_cast<uint32_t>(fat.Entries.size()));
  p += kHeaderBlockSize;
  for (const TFatEntry& entry : fat.Entries) {
    PackRecord(p, entry, fat.RecordSize);
    p += recordSize;
  }
  StoreLE32(p, fat.Marker);
  return bytes;
}

bool WriteFatFile(const TfifaFAT& fat) {
  // Every byte is built before the journaled target is opened.
  const std::vector<uint8_t> bytes = FatBytes(fat);
  JournaledReplaceFile target(fat.FileName);
  target.Stream().Write(bytes.data(), bytes.size());
  return target.Commit();
}

}  // namespace

bool IsUsableBigName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string::npos;
}

TfifaFAT::TfifaFAT(std::string fileName, std::string gameCode)
    : FileName(std::move(fileName)), GameCode(std::move(gameCode)) {}

void TfifaFAT::Load() {
  FileStream file(FileName, OpenMode::Read, Share::DenyWrite);
  const uint64_t fileSize = file.Size();

  std::array<uint8_t, kHeaderBlockSize> block1{};
  // A file shorter than the first block is refused before any read.
  if (fileSize < block1.size()) throw InvalidFat(FileName);
  file.ReadExact(block1);
  if (block1[0] != 'B' || block1[1] != 'F' || block1[2] != 'A' || block1[3] != 'T') throw InvalidFat(FileName);
  // The count is read as signed, so a value with its top bit set becomes negative and is refused
  // below.
  const int32_t nameCount = static_cast<int32_t>(LoadLE32(block1.data() + 8));
  // The names and the second header block must fit in the file.
  if (nameCount < 0 ||
      2 * kHeaderBlockSize + uint64_t{static_cast<uint32_t>(nameCount)} * kFatArchiveNameSize > fileSize) {
    throw InvalidFat(FileName);
  }

  // The check above bounds this allocation by the file's length.
  std::vector<uint8_t> nameBytes(static_cast<size_t>(nameCount) * kFatArchiveNameSize);
  file.ReadExact(nameBytes);
  std::vector<std::string> bigNames;
  bigNames.reserve(static_cast<size_t>(nameCount));
  for (size_t i = 0; i < nameBytes.size(); i += kFatArchiveNameSize) {
    bigNames.push_back(NameFromField(std::span(nameBytes).subspan(i, kFatArchiveNameSize)));
  }

  std::array<uint8_t, kHeaderBlockSize> block2{};
  // The earlier check ensured the file also holds this second block.
  file.ReadExact(block2);
  const uint32_t marker = LoadLE32(block2.data());
  const int32_t recordSize = static_cast<int32_t>(LoadLE32(block2.data() + 4));
  const int32_t storedCount = static_cast<int32_t>(LoadLE32(block2.data() + 8));
  if (recordSize != kFatSmallRecordSize && recordSize != kFatLargeRecordSize) throw InvalidFat(FileName);

  // The count the file can hold; the integer division drops the trailer.
  const uint64_t fileCount = (fileSize - file.Position()) / static_cast<uint64_t>(recordSize);
  if (fileCount > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) throw InvalidFat(FileName);
  // With 20-byte records followed by the 4-byte trailer, C*20+4 bytes remain, and (C*20+4)/20
  // gives C. A truncated last record is dropped the same way.
  const auto count = static_cast<int32_t>(fileCount);

  std::vector<uint8_t> recordBytes(static_cast<size_t>(fileCount) * static_cast<size_t>(recordSize));
  file.ReadExact(recordBytes);
  file.Close();

  TFatEntryAr entries(static_cast<size_t>(count));
  ByteReader in(recordBytes, FileName);
  for (TFatEntry& entry : entries) entry = UnpackRecord(in, recordSize);

  // The fields are assigned only here, so an Error above leaves the object unchanged. Reindex then
  // drops lookups built over the old Entries.
  std::copy(block1.begin(), block1.begin() + 4, Magic.begin());
  HeaderValue = LoadLE32(block1.data() + 4);
  NameCount = nameCount;
  BigNames = std::move(bigNames);
  Marker = marker;
  RecordSize = recordSize;
  Count = count;
  Entries = std::move(entries);
  Reindex();

  // A mismatch is only reported. Count keeps the value taken from the length, and Save writes that
  // value.
  if (count != storedCount) Report(Eventer, this, mkNote, "FAT is slightly damaged... fixing");
  for (size_t i = 0; i < BigNames.size(); ++i) {
    // Unusable names stay in place so every later slot keeps its archive number.
    if (IsUsableBigName(BigNames[i])) continue;
    Report(Eventer, this, mkWarning,
           "Archive name \"" + BigNames[i] + "\" of slot " + std::to_string(i) + " in " + FileName +
               " is not a plain file name; the slot is unavailable");
  }
}

std::vector<uint8_t> TfifaFAT::Bytes() const {
  CheckStorable(*this);
  return FatBytes(*this);
}

bool TfifaFAT::Save() {
  CheckStorable(*this);
  const bool written = WriteFatFile(*this);
  // These are set after the write, so an Error from the checks or the write leaves them as they
  // were.
  NameCount = static_cast<int32_t>(BigNames.size());
  Count = static_cast<int32_t>(Entries.size());
  return written;
}

void TfifaFAT::SetEmpty() {
  // The new object is built separately and moved in, so Magic, HeaderValue, Marker and Entries
  // return to their defaults and the lookup maps start empty. Only Eventer is carried over.
  TfifaFAT fresh(FileName, GameCode);
  fresh.Eventer = Eventer;
  fresh.RecordSize = FatRecordSize(GameCode);
  fresh.BigNames.reserve(kFatNewNameCount);
  for (int i = 0; i < kFatNewNameCount; ++i) {
    char name[kFatArchiveNameSize + 1];
    // "%.2d" prints at least two digits: 0 gives "zdata_00.big" and 99 gives "zdata_99.big".
    // Twelve characters fit the 17-byte buffer.
    std::snprintf(name, sizeof name, "zdata_%.2d.big", i);
    fresh.BigNames.emplace_back(name);
  }
  fresh.NameCount = kFatNewNameCount;
  *this = std::move(fresh);
}

void TfifaFAT::CreateEmpty() {
  TfifaFAT fresh(FileName, GameCode);
  fresh.Eventer = Eventer;
  // Save may raise; *this is assigned only afterwards, so a failed write leaves the object as it
  // was.
  fresh.SetEmpty();
  fresh.Save();
  *this = std::move(fresh);
}

void TfifaFAT::Clear() {
  Entries.clear();
  Count = 0;
  // Entries shrank, so the maps must not point past its end.
  Reindex();
}

void TfifaFAT::AddEntry(uint8_t bigNumber, const TFatEntry& entry) {
  Entries.push_back(entry);
  Entries.back().bigNumber = bigNumber;
  // No reindex is needed here: UpdateIndex picks up appended records at the next lookup.
  Count += 1;
}

void TfifaFAT::RebuildIndex() const {
  byHash_.clear();
  byPosition_.clear();
  indexed_ = 0;
  UpdateIndex();
}

void TfifaFAT::UpdateIndex() const {
  // indexed_ past the end means records were removed without Reindex, so indexing starts over from
  // record 0.
  if (indexed_ > Entries.size()) {
    byHash_.clear();
    byPosition_.clear();
    indexed_ = 0;
  }
  if (indexed_ == 0) {
    byHash_.reserve(Entries.size());
    byPosition_.reserve(Entries.size());
  }
  for (; indexed_ < Entries.size(); ++indexed_) {
    const TFatEntry& e = Entries[indexed_];
    const auto i = static_cast<int32_t>(indexed_);
    byHash_.emplace(e.hash, i);  // emplace keeps the first record of a hash
    // As with hashes, emplace keeps the first record for each archive and position.
    byPosition_.emplace(PositionKey(e.bigNumber, e.index), i);
  }
}

int32_t TfifaFAT::FindByName(const std::string& name) const {
  // An empty FAT answers -1 without hashing or building the maps.
  if (Entries.empty()) return -1;
  const uint64_t hash = FatNameHash(name, RecordSize);
  UpdateIndex();
  auto it = byHash_.find(hash);
  // A hit is trusted only while its record still has that hash. Otherwise the maps are rebuilt
  // over all Entries and the search is repeated.
  if (it != byHash_.end() && Entries[static_cast<size_t>(it->second)].hash != hash) {
    // The record was changed in place behind the index's back: start afresh.
    RebuildIndex();
    it = byHash_.find(hash);
  }
  return it == byHash_.end() ? -1 : it->second;
}

int32_t TfifaFAT::FindByPosition(uint8_t bigNumber, uint32_t position) const {
  if (Entries.empty()) return -1;
  UpdateIndex();
  const uint64_t key = PositionKey(bigNumber, position);
  auto it = byPosition_.find(key);
  if (it != byPosition_.end()) {
    const TFatEntry& e = Entries[static_cast<size_t>(it->second)];
    // The same staleness check as FindByName, applied to the position key.
    if (PositionKey(e.bigNumber, e.index) != key) {
      RebuildIndex();
      it = byPosition_.find(key);
    }
  }
  return it == byPosition_.end() ? -1 : it->second;
}

bool TfifaFAT::UsableBigName(int32_t slot) const {
  // The slot is bounds-checked before BigNames is indexed.
  return slot >= 0 && static_cast<size_t>(slot) < BigNames.size() && IsUsableBigName(BigNames[slot]);
}

}  // namespace kovra
