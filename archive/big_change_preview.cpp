// Previewing a batch of changes: ApplyChanges' own checks, request and
// layout decision, with the outcome described instead of made.
#include <algorithm>
#include <map>

#include "archive/big_archive.h"
#include "archive/big_change_preview.h"
#include "archive/big_layout_plan.h"

namespace kovra {

namespace {

// The length a gap-free rewrite gives: the aligned directory plus each live entry's data padded to
// 256. For example, a 41-byte directory with entries of 300 and 0 bytes gives 256 + 512 + 0 = 768.
uint64_t CompactLength(const std::vector<TBigEntry>& entries) {
  uint64_t length = AlignUp(DirectorySize(entries));
  for (const TBigEntry& entry : entries) {
    if (entry.Size != kBigDroppedSize) length += AlignUp(entry.Size);
  }
  return length;
}

}  // namespace

TBigChangePreview TfifaBIG::PreviewChanges(const std::vector<int32_t>& replaceIndexes,
                                           const std::vector<kovra::Stream*>& replaceStreams,
                                           const std::vector<TBigAddition>& additions) const {
  std::vector<Change> changes = ValidateChanges(replaceIndexes, replaceStreams, additions);
  TBigChangePreview preview;
  // The preview works without an open archive. Stream is only read, never made writable.
  preview.Created = !Stream;
  // A new archive starts as an empty directory in one aligned block.
  const uint64_t fileLength = Stream ? Stream->Size() : AlignUp(kBigHeaderSize);
  const uint64_t directoryEnd = Stream ? directoryEnd_ : kBigHeaderSize;
  const TBigLayoutRequest request = LayoutRequest(changes, additions, fileLength, directoryEnd);
  const TBigLayoutPlan plan = PlanInPlaceLayout(request);
  // LengthBefore stays 0 for a file that does not exist yet.
  preview.LengthBefore = Stream ? fileLength : 0;
  // Passing true for undoable shows the outcome under a transaction, as engine runs have one. A
  // plan that grows the file at its end is therefore shown as made in place.
  preview.Rewrite = !KeepsLayout(plan, true);
  preview.Reason = plan.Reason;

  // Outcomes by entry index (replacements, deletions) and addition position.
  std::map<size_t, TBigChangeOutcome> byIndex;
  std::vector<TBigChangeOutcome> added(additions.size());
  for (const TBigPlannedChange& change : request.Changes) {
    TBigChangeOutcome& outcome = byIndex[change.Index];
    outcome.Kind = change.Remove ? TBigChangeKind::Delete : TBigChangeKind::Replace;
    outcome.Name = Entries[change.Index].Name;
    outcome.Size = change.NewSize;
    // This is the first guess. Outcomes that are pointed at or written in place are overwritten
    // below from the plan.
    outcome.Placement = change.Remove || change.NewSize == 0 ? TBigPlacement::NoData
                        : preview.Rewrite                    ? TBigPlacement::Rewritten
                                                             : TBigPlacement::AtEnd;
  }
  for (size_t a = 0; a < additions.size(); ++a) {
    added[a] = {TBigChangeKind::Add, preview.Rewrite ? TBigPlacement::Rewritten : TBigPlacement::AtEnd,
                request.AdditionNames[a], request.AdditionSizes[a], 0};
  }

  // The directory after the batch marks deletions as dropped, so CompactLength skips them.
  // Additions are appended with offset 0, since only their sizes count.
  std::vector<TBigEntry> after = Entries;
  for (const TBigPlannedChange& change : request.Changes) {
    after[change.Index].Size = change.Remove ? kBigDroppedSize : static_cast<uint32_t>(change.NewSize);
  }
  for (size_t a = 0; a < additions.size(); ++a) {
    after.push_back({request.AdditionNames[a], 0, static_cast<uint32_t>(request.AdditionSizes[a])});
  }
  const uint64_t compact = CompactLength(after);
  if (preview.Rewrite) {
    preview.BytesWritten = compact;
    preview.LengthAfter = compact;
  } else {
    // Data already lying untouched in this file is referenced by the plan, so nothing is written
    // for it.
    for (const TBigPlannedWrite& kept : plan.Kept) {
      TBigChangeOutcome& outcome =
          kept.Source == TBigWriteSource::Change ? byIndex[request.Changes[kept.Item].Index] : added[kept.Item];
      outcome.Placement = TBigPlacement::PointedAt;
    }
    for (const TBigPlannedWrite& write : plan.Writes) {
      // Writes sourced from the archive are existing entries moved to the end, out of the way of a
      // longer directory.
      if (write.Source == TBigWriteSource::Archive) {
        preview.Moved.push_back(Entries[write.Item].Name);
      } else if (write.Source == TBigWriteSource::Change && write.InPlace) {
        TBigChangeOutcome& outcome = byIndex[request.Changes[write.Item].Index];
        outcome.Placement = TBigPlacement::InPlace;
        outcome.Space = write.Space;
      }
    }
    preview.BytesWritten = PlannedBytes(plan);
    preview.LengthAfter = plan.Length;
  }
  // The new archive's first directory block is written before its changes.
  if (preview.Created) preview.BytesWritten += fileLength;
  // Anything beyond the compact length is unused. A rewrite has LengthAfter equal to compact, so
  // this gives 0.
  preview.UnusedAfter = preview.LengthAfter > compact ? preview.LengthAfter - compact : 0;

  // Outcomes are reported in the caller's order, not the sorted order ValidateChanges returns.
  // Duplicates were already refused, so each index appears once.
  for (size_t k = 0; k < replaceIndexes.size(); ++k) {
    preview.Changes.push_back(byIndex[static_cast<size_t>(replaceIndexes[k])]);
  }
  preview.Changes.insert(preview.Changes.end(), added.begin(), added.end());
  return preview;
}

}  // namespace kovra
