#pragma once
// Where every byte of a batch of changes goes when the archive is changed
// where it lies, and whether it should rather be rewritten without gaps.
// Arithmetic over the directory only: no file is read or written here.
//
// The in-place layout keeps the directory order and every name and size the
// compact layout would give; only data offsets differ:
// - a replacement that fits its space is written over it; an entry's space
//   runs to the next higher data offset of any entry that keeps its data,
//   and the entry holding the highest data may grow past the end of the file;
// - a replacement that does not fit, and every addition, go after the end of
//   the file, each at a multiple of 256;
// - the directory is written over the start of the file; the data of the
//   entries in its way goes to the end first;
// - a deletion, or a replacement by empty data, leaves its bytes unused;
// - the file is cut only after the highest data, when that entry shrank;
// - new data that already lies in the file (LiesAt: an entry's old bytes
//   that an earlier in-place change left unused) stays where it is and the
//   entry points at it, nothing written, when it is clear of the new
//   directory, of the data that stays and of other such data; that range
//   then bounds the space of the entry below it like any data that stays.
//   Data not clear is written like any other.
#include <cstdint>
#include <string>
#include <vector>

#include "archive/big_archive.h"

namespace kovra {

// No LiesAt: the data is written.
inline constexpr uint64_t kBigNowhere = UINT64_MAX;

struct TBigPlannedChange {
  size_t Index = 0;
  bool Remove = false;   // the entry leaves the directory
  uint64_t NewSize = 0;  // when kept; 0 keeps it empty
  uint64_t LiesAt = kBigNowhere;  // the new data is already at this offset of the file
};

struct TBigLayoutRequest {
  const std::vector<TBigEntry>* Entries = nullptr;  // the directory now
  uint64_t FileLength = 0;
  uint64_t DirectoryEnd = kBigHeaderSize;  // end of the directory now on disk
  std::vector<TBigPlannedChange> Changes;  // ascending Index, each named once
  std::vector<std::string> AdditionNames;  // decoded
  std::vector<uint64_t> AdditionSizes;
  std::vector<uint64_t> AdditionLiesAt;  // as LiesAt; empty: none does
  // More unused bytes than this share of the file rewrite it compactly;
  // 0 rewrites on every change that is not a fitting replacement.
  uint32_t FreeSpacePercent = 25;
};

enum class TBigWriteSource {
  Archive,   // an entry's own bytes, moved out of the directory's way
  Change,    // the new data of Changes[Item]
  Addition,  // the data of addition Item
};

struct TBigPlannedWrite {
  TBigWriteSource Source = TBigWriteSource::Change;
  size_t Item = 0;      // entry index, change position or addition position
  uint64_t From = 0;    // Archive: where the bytes are now
  uint64_t At = 0;      // where they go
  uint64_t Size = 0;
  uint64_t Zeros = 0;   // zero bytes written after them
  bool InPlace = false;  // Change: over the entry's own space
  uint64_t Space = 0;    // InPlace: the space it had
};

struct TBigLayoutPlan {
  // Lay the archive out afresh instead; Reason says why, for the log.
  bool Rewrite = false;
  std::string Reason;
  // Only replacements that fit: the archive keeps its layout and unused space.
  bool FitOnly = false;
  // The new directory: removed entries marked kBigDroppedSize, additions last.
  std::vector<TBigEntry> Entries;
  uint64_t DirectorySize = kBigHeaderSize;
  // Appended data starts here; zeros fill the file up to it from PadFrom.
  uint64_t PadFrom = 0;
  uint64_t AppendAt = 0;
  // In the order they are made: appended data first, in-place data last.
  std::vector<TBigPlannedWrite> Writes;
  // Changes and additions whose data is used where it lies: not written.
  std::vector<TBigPlannedWrite> Kept;
  uint64_t Length = 0;  // of the file afterwards
  // What the changes overwrite or cut off of the file as it is now
  // (the parts beyond its end included; the journal ignores those).
  std::vector<ByteRange> Overwritten;
};

// Raises nothing; a layout the in-place rules cannot handle (entries that
// overlap, data inside the directory or past the end of the file, a result
// beyond 4 GiB - 1) comes back with Rewrite set.
TBigLayoutPlan PlanInPlaceLayout(const TBigLayoutRequest& request);

// The bytes making `plan` in place writes: zeros, data and the directory.
uint64_t PlannedBytes(const TBigLayoutPlan& plan);

}  // namespace kovra
