#pragma once
// The bytes of a rollback journal (see transaction/transaction.h and
// docs/journal.md).
//
//   header (32 bytes): "KOVRAJNL", version (LE32) = 1, flags (LE32) = 0,
//     committed length (LE64), CRC-32 of the 24 bytes before it (LE32),
//     4 zero bytes
//   records, each: kind (1 byte), payload length (LE32), CRC-32 of those
//     5 bytes (LE32), payload, CRC-32 of the payload (LE32)
//
// The committed length is the journal's promise: every byte up to it was on
// the disk before any change it protects was made. A journal shorter than
// that has been damaged. Records past it are the tail of a step that had not
// begun; they are read only for the temporary files they name.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kovra {

enum class JournalKind : uint8_t {
  OldLength = 1,   // path, number = the file's length before the run
  SavedBytes = 2,  // path, number = offset, bytes = what was there
  TempFile = 3,    // path of a temporary file the run made
  Rename = 4,      // path (a finished temporary file), target
  Commit = 5,      // number = how many Rename records come before it
};

struct JournalRecord {
  JournalKind Kind = JournalKind::TempFile;
  std::string Path;
  std::string Target;
  uint64_t Number = 0;
  std::vector<uint8_t> Bytes;
};

inline constexpr size_t kJournalHeaderSize = 32;
inline constexpr size_t kJournalRecordOverhead = 13;

std::vector<uint8_t> EncodeJournalHeader(uint64_t committedLength);
std::vector<uint8_t> EncodeJournalRecord(const JournalRecord& record);

struct ParsedJournal {
  std::vector<JournalRecord> Committed;  // every record up to the committed length
  std::vector<JournalRecord> Tail;       // whole records after it, up to the first that is not
};

// Raises Error with `name` and the reason when the journal cannot be
// understood: a wrong or damaged header, a file shorter than its committed
// length, or a damaged record before that length. Never reads past `bytes`.
ParsedJournal ParseJournal(std::span<const uint8_t> bytes, const std::string& name);

}  // namespace kovra
