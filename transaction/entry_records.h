#pragma once
// What a kept run did to each archive entry it changed: the file "entries"
// of its history record (transaction/run_history.h), written once before the
// run commits and never changed afterwards. The later tools - -owners,
// -verify, the collision notes, the uninstall - read these records, the
// archives' directories and the data of the recorded entries only.
//
// File layout, little-endian (docs/history.md):
//   "KOVRAENT", version (4) = 1, archive count (4)
//   per archive: name (2-byte length, bytes: relative to the folder, "/"
//     between folders), entry count (4), then per entry:
//     action (1), entry name (2-byte length, bytes as stored in the
//     directory), the state found, the state left
//   a state: flags (1: bit 0 present, bit 1 RefPack-compressed), stored
//     size (4), CRC-32 of the stored bytes (4), offset of the data (8)
//   CRC-32 of every byte before it (4)
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kovra {

inline constexpr const char* kEntryRecordsName = "entries";

enum class EntryAction : uint8_t {
  Added = 1,
  Replaced = 2,
  Deleted = 3,
  // Replaced with the bytes it held: nothing changed, but the run owns it now.
  SameBytes = 4,
};

// One entry's stored bytes at one moment; Present false: no such entry.
struct EntryState {
  bool Present = false;
  bool Compressed = false;
  uint32_t Size = 0;
  uint32_t Crc = 0;
  uint64_t Offset = 0;
  // The same bytes: the offset is left out, as a rewrite of the archive
  // moves data without changing it.
  bool SameBytes(const EntryState& other) const {
    return Present == other.Present && (!Present || (Size == other.Size && Crc == other.Crc));
  }
};

struct EntryRecord {
  std::string Archive;  // relative to the record's folder
  std::string Name;     // as stored
  EntryAction Action = EntryAction::Replaced;
  EntryState Found;
  EntryState Left;
};

// A CRC-32 as every listing shows it: eight lower-case hex digits.
std::string CrcText(uint32_t crc);
// "1200 bytes (CRC-32 99aa0b1c)", or "no such entry".
std::string StateText(const EntryState& state);

// The action that leads from `found` to `left`.
EntryAction ActionOf(const EntryState& found, const EntryState& left);
const char* ActionText(EntryAction action);  // "added", "replaced", "deleted", "same bytes"

// The file's bytes; records of one archive are kept together, in the order given.
std::vector<uint8_t> EncodeEntryRecords(std::span<const EntryRecord> records);
// Raises Error naming `name` and the reason when the bytes are not a whole,
// undamaged entry-record file.
std::vector<EntryRecord> DecodeEntryRecords(std::span<const uint8_t> bytes, const std::string& name);

// The entry records of history record `record` of `folder`; none when the
// record has no such file (a run that changed no entry, or one kept before
// entries were recorded). Raises Error for a damaged file, naming it.
std::vector<EntryRecord> ReadEntryRecords(const std::string& folder, const std::string& record);

}  // namespace kovra
