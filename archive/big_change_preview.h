#pragma once
// What one batch of changes would make of an archive, found without writing
// (TfifaBIG::PreviewChanges): for each change where its data goes, and for
// the archive whether it is changed in place or rewritten without gaps.
#include <cstdint>
#include <string>
#include <vector>

namespace kovra {

enum class TBigChangeKind : uint8_t { Replace, Delete, Add };

enum class TBigPlacement : uint8_t {
  InPlace,    // over the entry's own space
  AtEnd,      // after the end of the file (every addition in place goes there)
  Rewritten,  // into the archive laid out afresh
  NoData,     // a deletion, or a replacement by empty data
  PointedAt,  // already in the file (old bytes given back): nothing written
};

struct TBigChangeOutcome {
  TBigChangeKind Kind = TBigChangeKind::Replace;
  TBigPlacement Placement = TBigPlacement::NoData;
  std::string Name;    // the entry's name as stored (decoded for additions)
  uint64_t Size = 0;   // the new data's bytes
  uint64_t Space = 0;  // InPlace: the space it has there
};

struct TBigChangePreview {
  bool Created = false;   // the archive does not exist yet: the run makes it
  bool Rewrite = false;   // laid out afresh, without gaps
  std::string Reason;     // Rewrite: why
  // In the order the batch named them: replacements and deletions, then
  // additions.
  std::vector<TBigChangeOutcome> Changes;
  // Entries whose data goes to the end of the file out of the way of a
  // longer directory.
  std::vector<std::string> Moved;
  uint64_t BytesWritten = 0;  // data, zeros and directory
  uint64_t LengthBefore = 0;
  uint64_t LengthAfter = 0;
  uint64_t UnusedAfter = 0;   // bytes no entry's data holds afterwards
};

}  // namespace kovra
