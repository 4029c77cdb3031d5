// Applying: extractions are written at once, then every archive's
// replacements, deletions and additions go to it in one ApplyChanges call.
// An archive that cannot be changed is a failure of the run, which the caller
// then abandons; the others are still processed, so that every reason is
// reported.
#include <algorithm>
#include <unordered_set>

#include "engine/qvs.h"
#include "platform/error.h"
#include "platform/filesystem.h"

namespace kovra {

namespace {

// Archives the engine creates only need the game code for FAT hash widths.
constexpr const char* kNewArchiveGameCode = "fifa10";

// True when the entry's stored bytes equal the whole of `data`. An entry
// that cannot be read compares unequal: the change then meets the
// archive's own error.
bool SameBytes(TfifaBIG& big, int32_t index, Stream& data) {
  constexpr size_t kChunk = size_t{1} << 20;
  try {
    const uint64_t size = big.Entries[static_cast<size_t>(index)].Size;
    if (size != data.Size()) return false;
    big.SeekEntry(index);
    data.Seek(0);
    std::vector<uint8_t> stored(std::min<uint64_t>(size, kChunk)), given(stored.size());
    for (uint64_t left = size; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
      big.Stream->ReadExact(stored.data(), n);
      data.ReadExact(given.data(), n);
      if (!std::equal(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(n), given.begin())) return false;
      left -= n;
    }
    return true;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

void TQVS::FreeData(TTaskArray& list) {
  for (TTask& task : list) task.data.reset();
}

void TQVS::ApplyTasks() {
  Say(mkSection, "big_work");
  tasksApplied_ = true;
  // The step's units are the archives with tasks; each one's bytes move the
  // progress within its unit as it is written.
  size_t lists = 0;
  for (const TTaskArray& list : BigTasks) lists += list.empty() ? 0 : 1;
  for (const TTaskArray& list : MountedBigTasks) lists += list.empty() ? 0 : 1;
  size_t done = 0;
  const size_t n = BigTasks.size();
  for (size_t i = 0; i < n; ++i) {
    TTaskArray& list = BigTasks[i];
    if (list.empty()) continue;
    SayProgress(done++, lists, SlotName(i));
    if (!Bigs[i]) {
      // Its additions may all have been dropped: an archive is made only
      // for something to put in it.
      const bool hasWork = std::any_of(list.begin(), list.end(), [](const TTask& t) { return t.operation != opVoid; });
      if (!hasWork || !CreateMissingArchive(i)) {
        FreeData(list);
        continue;
      }
    }
    Say(mkHeading, "Processing " + SlotName(i));
    // Even a failed change may have written some of its bytes: the FAT
    // rebuild reads this archive afresh either way.
    if (ApplyList(*Bigs[i], list, false)) Changed[i] = true;
    Say(mkDetail, "Freeing files loaded for " + SlotName(i));
    FreeData(list);
  }
  for (size_t i = 0; i < MountedBigTasks.size(); ++i) {
    TTaskArray& list = MountedBigTasks[i];
    if (list.empty()) continue;
    SayProgress(done++, lists, MountedBigs[i] ? MountedBigs[i]->FileName : std::string());
    if (!MountedBigs[i]) {
      // Planning queues nothing for a loose archive that is not open.
      FreeData(list);
      continue;
    }
    Say(mkHeading, "Processing " + MountedBigs[i]->FileName);
    ApplyList(*MountedBigs[i], list, true);
    Say(mkDetail, "Freeing files loaded for " + MountedBigs[i]->FileName);
    FreeData(list);
  }
  SayProgress(done, lists);
  KeepEntryRecords();
  Say(mkDetail, "Deleting temporary files ");
  TempFiles.DeleteAll(Eventer, this);
  CountSkipped(Summary, tasksAsked_ - tasksDone_);
  tasksAsked_ = tasksDone_ = 0;
}

bool TQVS::CreateMissingArchive(size_t slot) {
  const std::string name = SlotName(slot);
  const std::string path = RootDir + name;
  Say(mkNote, "File will be created: " + name);
  if (FileExists(path)) {
    // It appeared after mounting: what it holds is not ours to truncate.
    Fail("Failed creating " + name + ": the file appeared while this run was working");
    return false;
  }
  auto big = std::make_unique<TfifaBIG>(path, kNewArchiveGameCode);
  big->Eventer = Eventer;
  try {
    big->CreateNew();
    // A valid empty archive from the start, whatever happens to its changes.
    big->WriteDirectory(true);
  } catch (const Error& e) {
    Fail("Failed creating " + name + ": " + e.what());
    return false;
  }
  Bigs[slot] = std::move(big);
  BigState[slot] = SlotState::Open;
  return true;
}

TQVS::ChangeLists TQVS::SortChanges(TfifaBIG& big, TTaskArray& list,
                                    const std::function<void(TTask&, int32_t)>& extract) {
  ChangeLists changes;
  std::unordered_set<int32_t> changed;
  std::unordered_set<std::string> added;
  for (TTask& task : list) {
    if (task.operation == opVoid) continue;
    const int32_t index = big.FindEntry(task.bigName);
    if (task.operation == opAdd) {
      if (index >= 0 || !added.insert(DecodeName(task.bigName)).second) {
        Say(mkWarning, "Error adding " + task.bigName + ": file exists in " + big.FileName + "; skipped" + TaskPlace(task));
        continue;
      }
      changes.additions.push_back({task.bigName, task.data.get()});
      continue;
    }
    if (index < 0) {
      // The FAT named a file that this archive's directory does not hold.
      const char* verb = task.operation == opExtract ? "extracting " : task.operation == opDelete ? "deleting " : "replacing ";
      Say(mkWarning, std::string("Error ") + verb + task.bigName + ": no such file in " + big.FileName + "; skipped" + TaskPlace(task));
      continue;
    }
    if (task.operation == opExtract) {
      extract(task, index);
      continue;
    }
    if (!changed.insert(index).second) {
      Say(mkWarning, "Error changing " + task.bigName + " in " + big.FileName +
                         ": an earlier task of this run already changes it; skipped" + TaskPlace(task));
      continue;
    }
    if (task.operation == opReplace && task.data && SameBytes(big, index, *task.data)) {
      // Nothing to write; the task is still done, as "unchanged".
      task.sameBytes = true;
      changes.unchanged.push_back(&task);
      continue;
    }
    changes.indexes.push_back(index);
    changes.streams.push_back(task.operation == opReplace ? task.data.get() : nullptr);
  }
  return changes;
}

void TQVS::ReportUnchanged(const ChangeLists& changes, const std::string& lead) {
  for (const TTask* task : changes.unchanged) {
    Say(mkDetail, lead + task->bigName);
    ++tasksDone_;
    CountUnchanged(Summary);
  }
}

bool TQVS::ApplyList(TfifaBIG& big, TTaskArray& list, bool loose) {
  const std::string extracting = loose ? "Extracting: " : "Extracting ";
  ChangeLists changes = SortChanges(big, list, [&](TTask& task, int32_t index) {
    Say(mkDetail, extracting + task.bigName + (task.fileName.empty() ? "" : " as '" + task.fileName + "'"));
    try {
      // The output folder is made when missing, for one entry as for many.
      if (!task.fileDir.empty() && !DirectoryExists(task.fileDir)) CreateDirectories(task.fileDir);
      // False after the archive's own warning: a name refused for safety.
      if (big.ExtractEntry(index, task.fileDir, task.fileName, task.decompress, task.createPaths)) Done(opExtract);
    } catch (const Error& e) {
      Say(mkWarning, "Error extracting " + task.bigName + ": " + e.what() + TaskPlace(task));
    }
  });
  ReportUnchanged(changes, "Unchanged (same bytes, nothing written): ");
  if (changes.Empty()) return false;
  try {
    std::vector<EntryRecord> records = FoundEntries(big, changes, false);
    NoteOverrides(big, records, nullptr);
    big.FreeSpacePercent = FreeSpacePercent;
    big.ApplyChanges(changes.indexes, changes.streams, changes.additions);
    RecordLeftEntries(big, changes, std::move(records));
    for (Stream* stream : changes.streams) Done(stream ? opReplace : opDelete);
    for (size_t i = 0; i < changes.additions.size(); ++i) Done(opAdd);
  } catch (const Error& e) {
    Fail("Error changing " + big.FileName + ": " + e.what());
  }
  return true;
}

}  // namespace kovra
