// The preview of a run: after planning and preparing, what applying the
// tasks, rebuilding the indexes and unpacking would do, said archive by
// archive. The tasks pass the checks of apply_tasks.cpp and each archive
// decides its layout as its ApplyChanges would (TfifaBIG::PreviewChanges),
// so the preview and the run agree; nothing is written.
#include <algorithm>

#include "engine/qvs.h"
#include "platform/error.h"

namespace kovra {

namespace {

// Archives the engine creates only need the game code for FAT hash widths.
constexpr const char* kNewArchiveGameCode = "fifa10";

// A size of 4096 gives "[size: 4096]".
std::string SizeText(uint64_t size) { return "[size: " + std::to_string(size) + "]"; }

// In an archive still to be made, "at the end" would say nothing.
std::string OutcomeLine(const TBigChangeOutcome& change, bool created) {
  // Delete and Add return here; Replace falls through to be worded by its placement.
  switch (change.Kind) {
    case TBigChangeKind::Delete: return "Would delete: " + change.Name;
    case TBigChangeKind::Add:
      if (change.Placement == TBigPlacement::PointedAt) {
        return "Would add, pointing at its old data: " + change.Name + " " + SizeText(change.Size);
      }
      return (change.Placement == TBigPlacement::AtEnd && !created ? "Would add at the end: " : "Would add: ") +
             change.Name + " " + SizeText(change.Size);
    case TBigChangeKind::Replace: break;
  }
  switch (change.Placement) {
    case TBigPlacement::InPlace:
      return "Would replace in place: " + change.Name + " [space: " + std::to_string(change.Space) +
             ", size: " + std::to_string(change.Size) + "]";
    case TBigPlacement::AtEnd: return "Would replace, moved to the end: " + change.Name + " " + SizeText(change.Size);
    case TBigPlacement::Rewritten: return "Would replace: " + change.Name + " " + SizeText(change.Size);
    case TBigPlacement::PointedAt:
      return "Would replace, pointing at its old data: " + change.Name + " " + SizeText(change.Size);
    case TBigPlacement::NoData: break;
  }
  // Reached by a replacement whose placement is NoData.
  return "Would replace by empty data: " + change.Name;
}

// A created archive is reported first, then a gapless rewrite with its reason, else an in-place
// change. For example, 100 written, 5000 after, 4900 before and 12 unused read "changed in place:
// 100 bytes written, 5000 bytes long (now 4900), 12 bytes unused".
std::string ArchiveLine(const std::string& name, const TBigChangePreview& preview) {
  const std::string sizes = std::to_string(preview.BytesWritten) + " bytes written, " +
                            std::to_string(preview.LengthAfter) + " bytes long";
  if (preview.Created) return name + " would be created: " + sizes;
  if (preview.Rewrite) return name + " would be rewritten without gaps (" + preview.Reason + "): " + sizes;
  return name + " would be changed in place: " + sizes + " (now " + std::to_string(preview.LengthBefore) + "), " +
         std::to_string(preview.UnusedAfter) + " bytes unused";
}

}  // namespace

// Previews each game slot, then each mounted loose archive, then the entries taken over from
// earlier runs. Every task list's data is freed before the temporary files are deleted. Asked
// tasks that were not done are counted as skipped: 10 asked and 7 done add 3. Both counters then
// return to zero.
void TQVS::ReportTasks() {
  tasksApplied_ = true;
  Say(mkHeading, "Preview: what the run would do (nothing is changed)");
  for (size_t i = 0; i < BigTasks.size(); ++i) {
    TTaskArray& list = BigTasks[i];
    if (list.empty()) continue;
    TfifaBIG* big = Bigs[i].get();
    std::unique_ptr<TfifaBIG> created;
    if (!big) {
      // A slot with no open archive gets an unopened TfifaBIG for its path only when some task
      // does real work; a list of only opVoid tasks reports nothing.
      const bool hasWork = std::any_of(list.begin(), list.end(), [](const TTask& t) { return t.operation != opVoid; });
      if (hasWork) {
        created = std::make_unique<TfifaBIG>(RootDir + SlotName(i), kNewArchiveGameCode);
        big = created.get();
      }
    }
    if (big) ReportList(*big, list, SlotName(i));
    FreeData(list);
  }
  for (size_t i = 0; i < MountedBigTasks.size(); ++i) {
    TTaskArray& list = MountedBigTasks[i];
    // Loose archives that failed to open or were refused are skipped, but their task data is still
    // freed.
    if (!list.empty() && MountedBigs[i]) ReportList(*MountedBigs[i], list, MountedBigs[i]->FileName);
    FreeData(list);
  }
  if (!previewOverrides_.empty()) {
    Say(mkHeading, "Preview: entries this run would take over from earlier runs");
    for (const std::string& line : previewOverrides_) Say(mkNote, line);
    previewOverrides_.clear();
  }
  TempFiles.DeleteAll(Eventer, this);
  CountSkipped(Summary, tasksAsked_ - tasksDone_);
  tasksAsked_ = tasksDone_ = 0;
}

void TQVS::ReportList(TfifaBIG& big, TTaskArray& list, const std::string& shownName) {
  Say(mkHeading, "Preview of " + shownName);
  // Recorded before any outcome is known, so an archive with only extracts, unchanged entries or a
  // failed preview is still listed, with Changed left false.
  Previewed.push_back({shownName, {}, false, {}});
  // Extract tasks are reported through this callback while SortChanges sorts the rest.
  ChangeLists changes = SortChanges(big, list, [&](TTask& task, int32_t) {
    Say(mkDetail, "Would extract: " + task.bigName + " into " + (task.fileDir.empty() ? "./" : task.fileDir) +
                      (task.fileName.empty() ? "" : " as '" + task.fileName + "'"));
    Done(opExtract);
  });
  ReportUnchanged(changes, "Would leave unchanged (same bytes): ");
  for (const TTask* task : changes.unchanged) Previewed.back().Unchanged.push_back(task->bigName);
  if (changes.Empty()) return;
  try {
    // Copied in first because the layout PreviewChanges chooses depends on it, as ApplyChanges'
    // does.
    big.FreeSpacePercent = FreeSpacePercent;
    const TBigChangePreview preview = big.PreviewChanges(changes.indexes, changes.streams, changes.additions);
    // An archive still to be made holds nothing a run changed.
    if (big.Stream) NoteOverrides(big, FoundEntries(big, changes, true), &previewOverrides_);
    for (const std::string& name : preview.Moved) Say(mkDetail, "Would move out of the directory's way: " + name);
    for (const TBigChangeOutcome& change : preview.Changes) {
      Say(mkDetail, OutcomeLine(change, preview.Created));
      // Each outcome counts once under its kind; any kind other than Add or Delete counts as a
      // replacement.
      Done(change.Kind == TBigChangeKind::Add ? opAdd : change.Kind == TBigChangeKind::Delete ? opDelete : opReplace);
    }
    Say(mkDetail, ArchiveLine(shownName, preview));
    Previewed.back().Changed = true;
    Previewed.back().Changes = preview;
  } catch (const Error& e) {
    Fail("Error changing " + big.FileName + ": " + e.what());
  }
}

// Only prints; nothing is said when the folder is not mounted or has no FAT.
void TQVS::ReportIndexes(bool fat, bool bh) {
  if (!Mounted || !Fat) return;
  if (fat) Say(mkDetail, "Would rebuild " + FatFileName + " from the archives");
  if (bh) Say(mkDetail, "Would write the .bh file of every game archive");
}

// Counts every entry of each open archive as extracted.
void TQVS::ReportUnpack(const std::string& destDir) {
  Say(mkHeading, "Preview: what unpacking would do (nothing is written)");
  for (const auto& big : Bigs) {
    if (!big) continue;
    Say(mkDetail, "Would extract the " + std::to_string(big->Entries.size()) + " entries of " + big->FileName +
                      " into " + destDir);
    CountDone(Summary, opExtract, static_cast<int64_t>(big->Entries.size()));
  }
}

}  // namespace kovra
