/*
 * Plans how a batch of replacements, removals and additions can be applied to a .big archive where
 * it lies, or says why it should be rewritten instead, by arithmetic over the directory alone.
 * PlanInPlaceLayout first checks that the existing data lies sorted, without overlap, between the
 * directory and the end of the file. It then builds the new directory and keeps new data that
 * already lies in a clear range. Replacements that fit are written over their old space, and the
 * rest are appended from an aligned offset. The result turns into a Rewrite plan when it would
 * pass 4 GiB - 1 bytes or leave too much unused space. PlannedBytes totals what carrying out such
 * a plan writes.
 */
#include "archive/big_layout_plan.h"

#include <algorithm>

namespace kovra {
namespace {

// Offsets and sizes in the directory are 32-bit, so no planned byte may end beyond this.
constexpr uint64_t kMaxArchiveLength = UINT32_MAX;
// A larger gap after in-place data keeps its old bytes beyond this many zeros.
constexpr uint64_t kZeroBlock = 131071;
// Marks an old entry that no change names in changeOf.
constexpr size_t kNone = SIZE_MAX;

// Only Rewrite and Reason are set; every other field stays at its default.
TBigLayoutPlan RewriteBecause(std::string reason) {
  TBigLayoutPlan plan;
  plan.Rewrite = true;
  plan.Reason = std::move(reason);
  return plan;
}

// The entries that hold data, by data offset; "" when they can be changed in
// place, else why not.
std::string EntriesByOffset(const TBigLayoutRequest& request, std::vector<size_t>& byOffset) {
  const std::vector<TBigEntry>& entries = *request.Entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].Size > 0) byOffset.push_back(i);
  }
  std::stable_sort(byOffset.begin(), byOffset.end(),
                   [&](size_t a, size_t b) { return entries[a].Offset < entries[b].Offset; });
  // Data must start at or after the directory on disk, e.g. with DirectoryEnd 200 an entry at
  // offset 150 is reported as overlapping its directory.
  uint64_t previousEnd = request.DirectoryEnd;
  std::string previous = "its directory";
  for (size_t i : byOffset) {
    const TBigEntry& entry = entries[i];
    if (entry.Offset < previousEnd) return "the data of " + entry.Name + " overlaps " + previous;
    // Widened to 64 bits so an Offset plus Size near UINT32_MAX cannot wrap before the end-of-file
    // check.
    previousEnd = uint64_t{entry.Offset} + entry.Size;
    previous = "the data of " + entry.Name;
    if (previousEnd > request.FileLength) return "the data of " + entry.Name + " runs past the end of the file";
  }
  return {};
}

// A gapless layout's length, e.g. a 300-byte directory with entries of 10 and 256 bytes gives 512
// + 256 + 256 = 1024; dropped entries add nothing.
uint64_t CompactLength(const TBigLayoutPlan& plan) {
  uint64_t length = AlignUp(plan.DirectorySize);
  for (const TBigEntry& entry : plan.Entries) {
    if (entry.Size != kBigDroppedSize) length += AlignUp(entry.Size);
  }
  return length;
}

}  // namespace

TBigLayoutPlan PlanInPlaceLayout(const TBigLayoutRequest& request) {
  const std::vector<TBigEntry>& old = *request.Entries;
  std::vector<size_t> byOffset;
  if (std::string why = EntriesByOffset(request, byOffset); !why.empty()) return RewriteBecause(why);

  TBigLayoutPlan plan;
  plan.Entries = old;
  std::vector<size_t> changeOf(old.size(), kNone);
  for (size_t k = 0; k < request.Changes.size(); ++k) {
    const TBigPlannedChange& change = request.Changes[k];
    changeOf[change.Index] = k;
    // Removals take kBigDroppedSize, so DirectorySize and CompactLength leave them out.
    plan.Entries[change.Index].Size = change.Remove ? kBigDroppedSize : static_cast<uint32_t>(change.NewSize);
  }
  for (size_t a = 0; a < request.AdditionNames.size(); ++a) {
    // Addition a becomes entry old.size() + a, with offset 0 until it is placed.
    plan.Entries.push_back({request.AdditionNames[a], 0, static_cast<uint32_t>(request.AdditionSizes[a])});
  }
  const uint64_t directorySize = DirectorySize(plan.Entries);
  plan.DirectorySize = directorySize;

  // Data already where it goes stays there when nothing else needs that
  // place: it is clear of the new directory, of the data that stays and of
  // the other data kept so.
  auto clear = [&](uint64_t at, uint64_t size) {
    if (size == 0 || at < std::max(directorySize, request.DirectoryEnd) || at + size > request.FileLength) return false;
    for (size_t i : byOffset) {
      // Only unchanged entries count here; a changed entry's old bytes may be reused.
      if (changeOf[i] == kNone && at < uint64_t{old[i].Offset} + old[i].Size && old[i].Offset < at + size) return false;
    }
    for (const TBigPlannedWrite& k : plan.Kept) {
      if (at < k.At + k.Size && k.At < at + size) return false;
    }
    return true;
  };
  std::vector<bool> keptChange(request.Changes.size(), false), keptAddition(request.AdditionSizes.size(), false);
  for (size_t k = 0; k < request.Changes.size(); ++k) {
    const TBigPlannedChange& change = request.Changes[k];
    // Changes are tried before additions, and each kept range blocks later ones through plan.Kept,
    // so a change wins a clash.
    if (change.Remove || change.LiesAt == kBigNowhere || !clear(change.LiesAt, change.NewSize)) continue;
    plan.Kept.push_back({TBigWriteSource::Change, k, change.LiesAt, change.LiesAt, change.NewSize});
    plan.Entries[change.Index].Offset = static_cast<uint32_t>(change.LiesAt);
    keptChange[k] = true;
  }
  for (size_t a = 0; a < request.AdditionLiesAt.size() && a < request.AdditionSizes.size(); ++a) {
    const uint64_t at = request.AdditionLiesAt[a];
    if (at == kBigNowhere || !clear(at, request.AdditionSizes[a])) continue;
    plan.Kept.push_back({TBigWriteSource::Addition, a, at, at, request.AdditionSizes[a]});
    plan.Entries[old.size() + a].Offset = static_cast<uint32_t>(at);
    keptAddition[a] = true;
  }

  // Every entry that keeps bytes at its offset, and all data kept where it
  // lies, bounds the space of the entry below it; the highest has no bound.
  std::vector<uint64_t> bounds;
  for (size_t i : byOffset) {
    // A changed entry still bounds the space below it; a removed one does not.
    if (changeOf[i] != kNone && request.Changes[changeOf[i]].Remove) continue;
    bounds.push_back(old[i].Offset);
  }
  for (const TBigPlannedWrite& k : plan.Kept) bounds.push_back(k.At);
  std::sort(bounds.begin(), bounds.end());
  auto insideKept = [&](uint64_t offset) {
    return std::any_of(plan.Kept.begin(), plan.Kept.end(),
                       [&](const TBigPlannedWrite& k) { return k.At <= offset && offset < k.At + k.Size; });
  };

  bool fitOnly = request.AdditionSizes.empty() && plan.Kept.empty();
  uint64_t tail = request.FileLength;  // where the data that stays ends
  std::vector<TBigPlannedWrite> appended, inPlace;
  // The region up to the larger of the old and new directory ends is always overwritten.
  plan.Overwritten.push_back({0, std::max(directorySize, request.DirectoryEnd)});
  for (size_t i : byOffset) {
    // Unchanged data under the new directory is moved to the end, with From holding its old
    // offset.
    if (changeOf[i] == kNone && old[i].Offset < directorySize) {
      appended.push_back({TBigWriteSource::Archive, i, old[i].Offset, 0, old[i].Size});
      fitOnly = false;
    }
  }
  for (size_t k = 0; k < request.Changes.size(); ++k) {
    const TBigPlannedChange& change = request.Changes[k];
    const TBigEntry& entry = old[change.Index];
    if (keptChange[k] || change.Remove || change.NewSize == 0) {
      fitOnly = false;
      continue;
    }
    // The entry's own offset is in bounds, so upper_bound skips it, e.g. bounds {1024, 2048, 4096}
    // and an entry at 2048 give space 2048.
    const auto bound = std::upper_bound(bounds.begin(), bounds.end(), uint64_t{entry.Offset});
    const bool highest = bound == bounds.end();
    const uint64_t space = highest ? UINT64_MAX : *bound - entry.Offset;
    // An entry with no old bytes or under the new directory has no space to reuse.
    if (entry.Size == 0 || entry.Offset < directorySize || change.NewSize > space || insideKept(entry.Offset)) {
      appended.push_back({TBigWriteSource::Change, k, 0, 0, change.NewSize});
      fitOnly = false;
      continue;
    }
    TBigPlannedWrite write{TBigWriteSource::Change, k, 0, entry.Offset, change.NewSize};
    write.InPlace = true;
    const uint64_t end = entry.Offset + change.NewSize;
    if (highest) {
      // Grows past the end of the file, or the file is cut after it.
      tail = AlignUp(end);
      write.Space = tail - entry.Offset;
      write.Zeros = tail - end;
      // Using the larger value covers both growth past the file and the bytes cut off when it
      // shrinks.
      plan.Overwritten.push_back({entry.Offset, std::max(tail, request.FileLength) - entry.Offset});
    } else {
      write.Space = space;
      // At most kZeroBlock zeros are written, so a large leftover gap keeps its old bytes beyond
      // them.
      write.Zeros = std::min(space - change.NewSize, kZeroBlock);
      plan.Overwritten.push_back({entry.Offset, change.NewSize + write.Zeros});
    }
    inPlace.push_back(write);
  }
  for (size_t a = 0; a < request.AdditionSizes.size(); ++a) {
    if (!keptAddition[a]) appended.push_back({TBigWriteSource::Addition, a, 0, 0, request.AdditionSizes[a]});
  }

  plan.PadFrom = tail;
  // With nothing appended, AppendAt equals tail, so no padding is counted; otherwise it lies past
  // both tail and the new directory.
  plan.AppendAt = appended.empty() ? tail : AlignUp(std::max(tail, directorySize));
  uint64_t at = plan.AppendAt;
  for (TBigPlannedWrite& write : appended) {
    write.At = at;
    write.Zeros = AlignUp(write.Size) - write.Size;
    at += AlignUp(write.Size);
    // Checked per write, before the offset is cast to 32 bits.
    if (at > kMaxArchiveLength) return RewriteBecause("in place it would pass 4 GiB - 1 bytes");
    size_t entry = write.Source == TBigWriteSource::Archive  ? write.Item
                   : write.Source == TBigWriteSource::Change ? request.Changes[write.Item].Index
                                                             : old.size() + write.Item;
    plan.Entries[entry].Offset = static_cast<uint32_t>(write.At);
  }
  // The directory alone may reach past all data.
  plan.Length = std::max(at, directorySize);
  if (plan.Length > kMaxArchiveLength) return RewriteBecause("in place it would pass 4 GiB - 1 bytes");
  plan.Writes = std::move(appended);
  plan.Writes.insert(plan.Writes.end(), inPlace.begin(), inPlace.end());
  plan.FitOnly = fitOnly;
  // A fit-only plan keeps the existing layout, so the free-space limit is not applied.
  if (fitOnly) return plan;

  if (request.FreeSpacePercent == 0) return RewriteBecause("the free space limit is 0%");
  const uint64_t compact = CompactLength(plan);
  const uint64_t unused = plan.Length > compact ? plan.Length - compact : 0;
  // A limit of 100 or more never rewrites, e.g. Length 1000 and compact 700 leave 300 unused:
  // 30000 > 25000 at 25%, so rewrite.
  if (request.FreeSpacePercent < 100 && unused * 100 > plan.Length * request.FreeSpacePercent) {
    return RewriteBecause(std::to_string(unused) + " of its " + std::to_string(plan.Length) +
                          " bytes would be unused, more than " + std::to_string(request.FreeSpacePercent) + "%");
  }
  return plan;
}

uint64_t PlannedBytes(const TBigLayoutPlan& plan) {
  // Zeros between PadFrom and AppendAt count as written.
  uint64_t bytes = plan.DirectorySize + (plan.AppendAt > plan.PadFrom ? plan.AppendAt - plan.PadFrom : 0);
  for (const TBigPlannedWrite& write : plan.Writes) bytes += write.Size + write.Zeros;
  return bytes;
}

}  // namespace kovra
