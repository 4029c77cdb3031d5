#pragma once
// The bytes of a rollback journal (see transaction/transaction.h and
// docs/journal.md).
//
//   header (32 bytes): "KOVRAJNL", version (LE32) = 3 (2 is read too),
//     flags (LE32) = 0,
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

#include "platform/stream.h"

namespace kovra {

// Every name is a plain file name in the journal's own folder, except the
// commit decision of a run over several folders (Commit.Target, Member.Path),
// which are full paths, and the file an undo puts back from the history
// (Install.Path "~kovra-history/<record>/<name>").
enum class JournalKind : uint8_t {
  OldLength = 1,   // Path, Number = the file's length before the run
  SavedBytes = 2,  // Path, Number = offset, Bytes = what was there
  TempFile = 3,    // Path of a temporary file the run made
  Rename = 4,      // Path (a temporary file) will replace Target at the commit; written when the run decides so
  // Written once the run is ready to commit, one per file to put in place:
  // the temporary file Path will become Target, and holds Number bytes
  // whose CRC-32 is Crc. Recovery checks every one before it renames any.
  Install = 6,
  // Target's version before the run was moved aside under the name Path
  // (a "~" name). Recorded before the move. Until the commit it is moved
  // back by an undo; after it, it is the old version that the run replaced.
  SetAside = 7,
  // The commit point. Number = how many Install records come before it.
  // Target empty: the record itself decides. Otherwise the run changed
  // several folders and Target is the full path of its commit decision
  // file: the run is committed only when that file exists and names this
  // journal as a Member.
  Commit = 5,
  // Only in a commit decision file: the full path of one folder's journal.
  Member = 8,
  // The run keeps its undo information: after the commit this journal and
  // the old versions it set aside become the history record Path (a
  // number) of the folder's "~kovra-history". Target = what ran; Bytes =
  // the local date and time of the run, as text.
  Kept = 9,
  // What file Path looked like after the run: Number = its length; Bytes =
  // the ranges the run wrote, each offset (LE64), length (LE64) and CRC-32
  // (LE32) of those bytes after the run.
  After = 10,
  // Target = an immediate command the run ran, which its undo does not reverse.
  Immediate = 11,
  // After the commit, file Path is cut to Number bytes.
  Cut = 12,
  // After the commit, the history record Path is dropped.
  Drop = 13,
  // The old version of Target set aside under the name Path (kind 7) holds
  // Number bytes whose CRC-32 is Crc: what an undo checks before it puts it
  // back. Written with its SetAside record, before the move. Since version 3.
  OldVersion = 14,
};

// The version this program writes; journals of kEarliestJournalVersion and
// later are read (they lack the kinds added since).
inline constexpr uint32_t kJournalVersion = 3;
inline constexpr uint32_t kEarliestJournalVersion = 2;

// A name a journal may give a file in its folder: no folder part, not "."
// or "..".
inline bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
         name.find('\0') == std::string::npos;
}
// A history record's name: its number, in decimal digits.
inline bool IsRecordNumber(const std::string& name) {
  if (name.empty() || name.size() > 18) return false;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

struct JournalRecord {
  JournalKind Kind = JournalKind::TempFile;
  std::string Path;
  std::string Target;
  uint64_t Number = 0;
  uint32_t Crc = 0;
  std::vector<uint8_t> Bytes;
  // Of a SavedBytes record: where its Bytes lie in the journal and how many
  // there are; read with SavedPayloads::Placed, Bytes stays empty.
  uint64_t BytesAt = 0;
  uint64_t BytesLength = 0;
};

// CRC-32 (zlib's) continued over `bytes`; start with 0.
uint32_t JournalCrc(uint32_t crc, std::span<const uint8_t> bytes);

inline constexpr size_t kJournalHeaderSize = 32;
inline constexpr size_t kJournalRecordOverhead = 13;

// One range of an After record.
struct CheckedRange {
  uint64_t Offset = 0;
  uint64_t Length = 0;
  uint32_t Crc = 0;
};
inline constexpr size_t kAfterRangeSize = 20;
std::vector<uint8_t> EncodeCheckedRanges(std::span<const CheckedRange> ranges);
// `bytes` is a whole number of ranges (ParseJournal checks After records).
std::vector<CheckedRange> DecodeCheckedRanges(std::span<const uint8_t> bytes);

std::vector<uint8_t> EncodeJournalHeader(uint64_t committedLength);
std::vector<uint8_t> EncodeJournalRecord(const JournalRecord& record);

// Whether the bytes of SavedBytes records are held in memory (to restore
// them) or only their place in the journal is kept (to read them later):
// checked as they are read either way.
enum class SavedPayloads { Held, Placed };

struct ParsedJournal {
  uint32_t Version = kJournalVersion;
  SavedPayloads Payloads = SavedPayloads::Held;
  std::vector<JournalRecord> Committed;  // every record up to the committed length
  std::vector<JournalRecord> Tail;       // whole records after it, up to the first that is not
};

// Raises Error with `name` and the reason when the journal cannot be
// understood: a wrong or damaged header, a file shorter than its committed
// length, or a damaged record before that length. Never reads past `bytes`.
ParsedJournal ParseJournal(std::span<const uint8_t> bytes, const std::string& name);
// The same, read from `file` (all of it, from its start) a record at a time,
// holding no more of it than what `payloads` keeps. Raises Error too when
// the file cannot be read.
ParsedJournal ParseJournal(Stream& file, const std::string& name, SavedPayloads payloads);

}  // namespace kovra
