// Replacing, deleting and adding entries in one batch: checked, planned
// (archive/big_layout_plan.h), then made in place or by a compact rewrite.
#include <algorithm>

#include "archive/big_archive.h"
#include "archive/big_layout_plan.h"
#include "archive/found_bytes.h"
#include "platform/error.h"
#include "platform/filesystem.h"

namespace kovra {
namespace {

uint64_t StreamSize(kovra::Stream& stream, const std::string& what) {
  uint64_t size = stream.Size();
  if (size >= kBigDroppedSize) {
    throw Error("The new data for " + what + " is too large for a .big archive (" + std::to_string(size) + " bytes)");
  }
  return size;
}

}  // namespace

std::vector<TfifaBIG::Change> TfifaBIG::ValidateChanges(const std::vector<int32_t>& replaceIndexes,
                                                        const std::vector<kovra::Stream*>& replaceStreams,
                                                        const std::vector<TBigAddition>& additions) const {
  if (replaceIndexes.size() != replaceStreams.size()) {
    throw Error("Changes to " + FileName + ": " + std::to_string(replaceIndexes.size()) + " indexes but " +
                std::to_string(replaceStreams.size()) + " streams");
  }
  RequireWholeDirectory();
  std::vector<Change> changes;
  std::vector<bool> named(Entries.size(), false);
  for (size_t k = 0; k < replaceIndexes.size(); ++k) {
    int32_t index = replaceIndexes[k];
    CheckIndex(index);
    if (named[static_cast<size_t>(index)]) {
      throw Error("Entry " + Entries[static_cast<size_t>(index)].Name + " is named twice in one change list for " +
                  FileName);
    }
    named[static_cast<size_t>(index)] = true;
    changes.push_back({index, replaceStreams[k]});
  }
  for (const TBigAddition& addition : additions) {
    if (!addition.Data) throw Error("The addition " + addition.Name + " to " + FileName + " has no data");
    if (DecodeName(addition.Name).find('\0') != std::string::npos) {
      throw Error("The name of an addition to " + FileName + " holds a zero byte");
    }
  }
  std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.index < b.index; });
  return changes;
}

TBigLayoutRequest TfifaBIG::LayoutRequest(const std::vector<Change>& changes, const std::vector<TBigAddition>& additions,
                                          uint64_t fileLength, uint64_t directoryEnd) const {
  TBigLayoutRequest request;
  request.Entries = &Entries;
  request.FileLength = fileLength;
  request.DirectoryEnd = directoryEnd;
  request.FreeSpacePercent = FreeSpacePercent;
  // Found bytes that lie untouched in this very file are pointed at, when
  // it is changed where it lies (a preview reads it before it is writable);
  // a packed archive's unpacked copy has other offsets.
  auto liesAt = [this](kovra::Stream* data) {
    const auto* found = dynamic_cast<const FoundBytesStream*>(data);
    if (!found || !Stream || WasPacked || !found->Found().InTargetArchive || !IsSameFile(found->Found().Path, FileName)) {
      return kBigNowhere;
    }
    return found->Found().Offset;
  };
  for (const Change& change : changes) {
    const std::string& name = Entries[static_cast<size_t>(change.index)].Name;
    request.Changes.push_back({static_cast<size_t>(change.index), change.data == nullptr,
                               change.data ? StreamSize(*change.data, name) : 0,
                               change.data ? liesAt(change.data) : kBigNowhere});
  }
  for (const TBigAddition& addition : additions) {
    request.AdditionNames.push_back(DecodeName(addition.Name));
    request.AdditionSizes.push_back(StreamSize(*addition.Data, addition.Name));
    request.AdditionLiesAt.push_back(liesAt(addition.Data));
  }
  return request;
}

bool TfifaBIG::KeepsLayout(const TBigLayoutPlan& plan, bool undoable) {
  // Without a journal to undo it, only a change that keeps the layout is
  // made in the archive itself.
  return !plan.Rewrite && (plan.FitOnly || undoable);
}

void TfifaBIG::ApplyChanges(const std::vector<int32_t>& replaceIndexes,
                            const std::vector<kovra::Stream*>& replaceStreams,
                            const std::vector<TBigAddition>& additions) {
  ArchiveStream();
  std::vector<Change> changes = ValidateChanges(replaceIndexes, replaceStreams, additions);
  MakeWritable();

  TBigLayoutPlan plan = PlanInPlaceLayout(LayoutRequest(changes, additions, Stream->Size(), directoryEnd_));
  const bool undoable = CurrentTransaction() != nullptr || !streamIsArchive_;
  // A change in place would reach every name of a file with several (a
  // backup made with hard links): the rewrite goes to this name alone.
  if (streamIsArchive_ && NameCountOf(FileName) > 1) {
    if (changes.empty() && additions.empty()) return;
    Report(Eventer, this, mkNote,
           FileName + " has other names (hard links): it is rewritten under this name alone, and the others keep "
                      "its old bytes");
    LayOutAfresh(changes, additions);
    return;
  }
  if (KeepsLayout(plan, undoable)) {
    ApplyLayoutPlan(plan, changes, additions);
    return;
  }
  if (changes.empty() && additions.empty()) {
    WriteDirectory(false);
    return;
  }
  if (undoable) Report(Eventer, this, mkDetail, "Rewriting " + FileName + " without gaps: " + plan.Reason);
  LayOutAfresh(changes, additions);
}

}  // namespace kovra
