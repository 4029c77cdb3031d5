#pragma once
// The FAT of a current-generation file system: archive names and one record
// per file (name hash, archive number, directory position, unpacked size,
// compressed flag). All integers are little-endian.
//
//   0        "BFAT"
//   4        header value (kept as read)
//   8        N, number of archive names
//   12       N names, 16 bytes each, zero-padded
//   12+16N   marker (kept as read; 0xFFFFFFFF in new files)
//   16+16N   R, record size: 20, or 12 for "fifa08demo"
//   20+16N   C, record count
//   24+16N   C records of R bytes
//   ...      the marker again as trailer
//
// 20-byte record: hash u64, index u32, size u32, archive u8, compressed u8,
// two zero bytes. 12-byte record: hash u32, index u16, reserved u8, one byte
// of archive (bits 0-6) and compressed flag (bit 7), size u32.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "events/eventer.h"
#include "archive/fat_entry.h"

namespace kovra {

inline constexpr int32_t kFatArchiveNameSize = 16;
inline constexpr int32_t kFatNewNameCount = 100;
inline constexpr uint32_t kFatNewMarker = 0xFFFFFFFFu;

// True when an archive name read from a FAT can be used as a file name in the
// game folder: not empty, not "." or "..", and free of "/", "\" and ":".
// Anything else could make a FAT point outside the folder.
bool IsUsableBigName(const std::string& name);

class TfifaFAT {
 public:
  // Create: stores both, reads nothing.
  TfifaFAT(std::string fileName, std::string gameCode);

  TFatEntryAr Entries;
  // Header block 1.
  std::array<uint8_t, 4> Magic{'B', 'F', 'A', 'T'};
  uint32_t HeaderValue = 0;
  int32_t NameCount = 0;
  // Header block 2.
  uint32_t Marker = kFatNewMarker;
  int32_t RecordSize = 0;
  int32_t Count = 0;

  std::string FileName;
  std::vector<std::string> BigNames;  // index = archive number
  TEventer* Eventer = nullptr;        // not owned; may be null
  std::string GameCode;

  // Reads the whole file. The record count is taken from the file's length
  // (the trailer is ignored); when it differs from the stored count an mkNote
  // "FAT is slightly damaged... fixing" is sent. Archive names that are not
  // usable as file names (IsUsableBigName) are kept as read, each reported
  // with an mkWarning; UsableBigName() tells the slots apart.
  // Raises Error "<FileName> is not a valid FAT file" for a wrong magic, a
  // record size other than 12 or 20, or a file too short for its header and
  // names; nothing is allocated from a count before it is checked against
  // the file's length. File errors propagate. On Error the object is left as
  // it was before the call.
  void Load();

  // Writes the whole file from memory through a temporary file renamed over
  // FileName when complete (a read-only target is made writable first); on
  // Error the old file is untouched. NameCount and Count are set from
  // BigNames and Entries. Raises Error before writing when a value cannot be
  // stored: a record size other than 12 or 20, an archive name longer than
  // 16 bytes, and with 12-byte records an index of 65536 or more, an archive
  // number of 128 or more or a compressed flag other than 0 and 1. A file
  // that already holds the same bytes is left as it is; returns false then.
  bool Save();
  // The bytes Save would write, with the same checks; nothing is written.
  std::vector<uint8_t> Bytes() const;

  // Makes the object a new FAT for GameCode (its record width, 100 names
  // zdata_00.big .. zdata_99.big, no records) without writing anything.
  void SetEmpty();
  // Writes a new FAT for GameCode (100 names zdata_00.big .. zdata_99.big, no
  // records, 1628 bytes) in the same safe way and sets the object's fields
  // to it.
  void CreateEmpty();

  // Removes every record; names and header values stay.
  void Clear();
  // Appends a copy of `entry` with its bigNumber set to `bigNumber`.
  void AddEntry(uint8_t bigNumber, const TFatEntry& entry);

  // Index of the first record whose hash equals FatNameHash(name,
  // RecordSize), or -1 (also for a FAT without records). Average constant
  // time.
  int32_t FindByName(const std::string& name) const;
  // Index of the first record of archive `bigNumber` with directory position
  // `position`, or -1. Average constant time.
  int32_t FindByPosition(uint8_t bigNumber, uint32_t position) const;

  // False for a slot outside BigNames or whose name IsUsableBigName refuses.
  bool UsableBigName(int32_t slot) const;

  // Entries may be read and changed freely. Records appended directly are
  // indexed at the next lookup; a caller that removes records other than by
  // Clear, or changes the hash, bigNumber or index of a record in place,
  // calls this before the next lookup (a lookup that lands on a changed
  // record notices it and rebuilds, but new values are only found after it).
  void Reindex() { indexed_ = 0; byHash_.clear(); byPosition_.clear(); }

 private:
  void UpdateIndex() const;
  void RebuildIndex() const;

  // Hash -> first record, and (archive, position) -> first record, covering
  // Entries[0 .. indexed_).
  mutable std::unordered_map<uint64_t, int32_t> byHash_;
  mutable std::unordered_map<uint64_t, int32_t> byPosition_;
  mutable size_t indexed_ = 0;
};

}  // namespace kovra
