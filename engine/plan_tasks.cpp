// Planning: wildcard names expanded, new files placed, every task checked
// against the FAT or its loose archive and queued for one archive.
#include "engine/qvs.h"
#include "platform/error.h"
#include "platform/file_mask.h"
#include "platform/filesystem.h"
#include "platform/path_helpers.h"

namespace kovra {

namespace {

// Past this many files counted into the target archive, new files go to the next one.
constexpr size_t kFilesPerArchive = 500;

// Only these two operations act on entries that are already in an archive, so only they get
// wildcard expansion.
bool IsExtractOrDelete(const TTask& task) { return task.operation == opExtract || task.operation == opDelete; }

// Gives the verb for warnings and failures; any operation not listed, opVoid included, reads as
// "processing".
const char* OperationWord(uint8_t operation) {
  switch (operation) {
    case opReplace: return "replacing";
    case opAdd: return "adding";
    case opAddOrReplace: return "adding or replacing";
    case opExtract: return "extracting";
    case opDelete: return "deleting";
    default: return "processing";
  }
}

}  // namespace

// Expansion runs before the count into tasksAsked_, so a wildcard task counts as its matches, not
// as itself. One Placement is then carried through every task in order, so where new files go
// depends on task order.
void TQVS::ProcessTasks(TTaskArray tasks) {
  Say(mkHeading, "Processing tasks");
  Say(mkDetail, "Evaluting filenames with placeholders for extract and delete");
  ExpandWildcards(tasks);
  // Whatever of this is not done by the end of ApplyTasks was skipped, each
  // with the warning of the step that dropped it.
  for (const TTask& task : tasks) tasksAsked_ += task.operation != opVoid;

  Say(mkDetail, "Finding last file position");
  Placement placement = FindLastFilePosition();

  Say(mkDetail, "Checking and sorting tasks");
  Say(mkSection, "sort_tasks");
  const size_t m = tasks.size();
  for (size_t p = 0; p < m; ++p) {
    SayProgress(p, m == 0 ? 0 : m - 1);
    const TTask& task = tasks[p];
    // A task naming a loose archive ID is sorted as loose even when no game folder is mounted.
    if (!task.bigId.empty()) {
      SortLooseTask(task);
    } else if (Mounted) {
      SortGameTask(task, placement);
    } else if (task.operation != opVoid) {
      // Tasks already set to opVoid, such as expanded wildcard originals, are dropped here without
      // a message.
      Say(mkWarning, std::string("Error ") + OperationWord(task.operation) + " '" + task.bigName +
                         "': no game file system is mounted" + TaskPlace(task));
    }
  }
  // Loading, hashing and compressing read the per-archive lists filled above.
  PrepareFiles();
}

// Appends one copy per entry whose name matches the mask, with its fileName cleared. A name found
// in two archives gives two tasks.
void TQVS::AppendMatches(TTaskArray& tasks, const TTask& task, const TfifaBIG& big) {
  for (const TBigEntry& entry : big.Entries) {
    if (!MatchesMask(entry.Name, task.bigName)) continue;
    TTask copy = task;
    copy.bigName = entry.Name;
    copy.fileName.clear();
    tasks.push_back(std::move(copy));
  }
}

// The loop stops at the original size, so the copies appended during expansion are never expanded
// again. A task whose archive is not mounted, or whose ID is not found, is left unchanged so that
// sorting can report it.
void TQVS::ExpandWildcards(TTaskArray& tasks) {
  const size_t before = tasks.size();
  for (size_t i = 0; i < before; ++i) {
    if (!IsExtractOrDelete(tasks[i]) || !HasWildcards(tasks[i].bigName)) continue;
    // Copies are appended to the array itself, so work from a copy of the task.
    const TTask task = tasks[i];
    if (task.bigId.empty()) {
      if (!Mounted) continue;
      for (const auto& big : Bigs) {
        if (big) AppendMatches(tasks, task, *big);
      }
    } else {
      int32_t slot = FindMountedBig(task.bigId);
      if (slot < 0) continue;
      AppendMatches(tasks, task, *MountedBigs[static_cast<size_t>(slot)]);
    }
    // The original is voided even when nothing matched, so a mask with no matches produces no task
    // and no warning.
    tasks[i].operation = opVoid;
  }
}

// Only Unavailable slots are skipped. Missing, Open and Failed slots all stop the search. When
// every slot from `from` on is Unavailable, the result is BigState.size().
size_t TQVS::NextAvailableSlot(size_t from) const {
  // An archive that is there but failed to open stops the search: new
  // files never pass it to go into an archive after it.
  while (from < BigState.size() && BigState[from] == SlotState::Unavailable) ++from;
  return from;
}

// New files follow the archive of the FAT's last record. For example, if the last record is in
// archive 3 and that archive holds 420 entries, the target is 3 with a count of 420.
TQVS::Placement TQVS::FindLastFilePosition() {
  Placement placement;
  // With no FAT records, placement starts at the first usable slot from 1, with a count of 0.
  if (!Mounted || !Fat || Fat->Entries.empty()) {
    placement.target = NextAvailableSlot(1);
    return placement;
  }
  const size_t last = Fat->Entries.back().bigNumber;
  Say(mkNote, "Last big is #" + std::to_string(last));
  if (last < Bigs.size() && Bigs[last]) {
    placement.target = last;
    placement.count = Bigs[last]->Entries.size();
    Say(mkNote, "It is " + Bigs[last]->FileName);
    Say(mkNote, "It has " + std::to_string(placement.count) + " files");
  } else if (last < BigState.size() && BigState[last] == SlotState::Failed) {
    // A new file queued here ends the run: none goes to a new archive instead.
    placement.target = last;
  } else if (SlotAvailable(last)) {
    // Listed in the FAT but not on disk: it is created for the new files.
    placement.target = last;
    Say(mkNote, "It is " + SlotName(last) + ", which does not exist yet");
  } else {
    // The last archive is Unavailable, so the search moves on from the next slot. The result may
    // lie past every archive, and QueueInSlot then refuses each addition.
    placement.target = NextAvailableSlot(last + 1);
    Say(mkWarning, "Archive #" + std::to_string(last) + " cannot take new files; new files go to " +
                       (placement.target < Bigs.size() ? SlotName(placement.target) : std::string("no archive")));
  }
  return placement;
}

// Checks run in order: an index past BigTasks gets a warning, a Failed slot is a failure of the
// whole run, and an Unavailable slot gets a warning. Only when all pass is the task queued, and
// only then does this return true.
bool TQVS::QueueInSlot(const TTask& task, size_t slot, const char* what) {
  if (slot >= BigTasks.size()) {
    Say(mkWarning, std::string("Error ") + what + " " + task.bigName + ": archive number " + std::to_string(slot) +
                       " is beyond the " + std::to_string(BigTasks.size()) + " archives of " + FatFileName + TaskPlace(task));
    return false;
  }
  if (BigState[slot] == SlotState::Failed) {
    Fail(std::string("Error ") + what + " " + task.bigName + ": " + SlotName(slot) + " could not be opened (" +
         (slot < OpenFailures.size() ? OpenFailures[slot] : std::string()) + ")");
    return false;
  }
  if (!SlotAvailable(slot)) {
    Say(mkWarning, std::string("Error ") + what + " " + task.bigName + ": " + SlotName(slot) +
                       " could not be opened and is left as it is" + TaskPlace(task));
    return false;
  }
  BigTasks[slot].push_back(task);
  return true;
}

void TQVS::SortGameTask(const TTask& task, Placement& placement) {
  // f is the FAT record index, or -1. s is that record's archive; its value of 0 is meaningless
  // when f < 0.
  const int32_t f = Fat ? Fat->FindByName(task.bigName) : -1;
  const size_t s = f >= 0 ? Fat->Entries[static_cast<size_t>(f)].bigNumber : 0;
  switch (task.operation) {
    case opReplace:
      if (f >= 0) QueueInSlot(task, s, "replacing");
      else Say(mkWarning, "Error replacing " + task.bigName + ": no such file found in bigs" + TaskPlace(task));
      break;
    case opAdd:
      if (f >= 0) {
        Say(mkWarning, "Error adding " + task.bigName + ": file exists in " + SlotName(s) + TaskPlace(task));
      } else if (task.bigNumber == -1) {
        // The count grows only when the placed addition was actually queued.
        if (QueueInSlot(task, placement.target, "adding")) ++placement.count;
      } else {
        QueueInSlot(task, static_cast<size_t>(task.bigNumber), "adding");
      }
      break;
    // The task is rewritten to opReplace or opAdd before queueing, so later steps never see
    // opAddOrReplace.
    case opAddOrReplace: {
      TTask copy = task;
      if (f >= 0) {
        copy.operation = opReplace;
        if (QueueInSlot(copy, s, "replacing")) {
          Say(mkNote, "File '" + task.bigName + "' found in " + SlotName(s) + " and will be replaced");
        }
      } else {
        copy.operation = opAdd;
        const size_t slot = task.bigNumber == -1 ? placement.target : static_cast<size_t>(task.bigNumber);
        if (QueueInSlot(copy, slot, "adding")) {
          Say(mkNote, "File '" + task.bigName + "' will be added in " + SlotName(slot));
        }
      }
      break;
    }
    case opExtract:
      if (f >= 0) QueueInSlot(task, s, "extracting");
      else Say(mkWarning, "Error extracting '" + task.bigName + "': no such file found in bigs" + TaskPlace(task));
      break;
    case opDelete:
      if (f >= 0) QueueInSlot(task, s, "deleting");
      else Say(mkWarning, "Error deleting '" + task.bigName + "': no such file found in bigs" + TaskPlace(task));
      break;
    default:
      break;
  }
  // This runs after every task, whatever its kind. A count of 500 keeps the target; the 501st
  // placed file moves the target to the next usable slot and resets the count to 0. A count loaded
  // above 500 from the last archive moves on after the first task.
  if (placement.count > kFilesPerArchive) {
    placement.target = NextAvailableSlot(placement.target + 1);
    placement.count = 0;
  }
}

// The loop does not break, so when two mounted archives share an ID the last one wins; -1 means
// none.
int32_t TQVS::FindMountedBig(const std::string& id) const {
  int32_t found = -1;
  for (size_t i = 0; i < MountedBigs.size(); ++i) {
    if (MountedBigs[i] && MountedBigs[i]->Id == id) found = static_cast<int32_t>(i);
  }
  return found;
}

// The first unopened archive with the task's ID supplies the reason for the failure.
bool TQVS::FailForUnopenedLooseArchive(const TTask& task, const char* what) {
  for (const auto& [id, reason] : unopenedLoose_) {
    if (id != task.bigId) continue;
    Fail(std::string("Error ") + what + " '" + task.bigName + "': " + reason);
    return true;
  }
  return false;
}

// A missing loose archive is a failure of the run only if it was named and failed to open. An ID
// never mounted at all gets only a warning.
void TQVS::SortLooseTask(const TTask& task) {
  if (task.operation == opVoid) return;
  const int32_t a = FindMountedBig(task.bigId);
  if (a < 0 && FailForUnopenedLooseArchive(task, OperationWord(task.operation))) return;
  if (a < 0) {
    Say(mkWarning, std::string("Error ") + OperationWord(task.operation) + " '" + task.bigName +
                       "': the archive with ID '" + task.bigId + "' is not open" + TaskPlace(task));
    return;
  }
  const TfifaBIG& big = *MountedBigs[static_cast<size_t>(a)];
  TTaskArray& list = MountedBigTasks[static_cast<size_t>(a)];
  const bool found = big.FindEntry(task.bigName) >= 0;
  switch (task.operation) {
    case opReplace:
      if (found) list.push_back(task);
      else Say(mkWarning, "Error replacing '" + task.bigName + "' - file not found in " + big.FileName + TaskPlace(task));
      break;
    case opAdd:
      if (!found) list.push_back(task);
      else Say(mkWarning, "Error adding '" + task.bigName + "' - file already exists in " + big.FileName + TaskPlace(task));
      break;
    case opAddOrReplace: {
      TTask copy = task;
      // In a loose archive add-or-replace is always queued, becoming a replace or an add according
      // to whether the entry is present.
      copy.operation = found ? opReplace : opAdd;
      list.push_back(copy);
      Say(mkNote, "File '" + task.bigName + "' will be " + (found ? "replaced" : "added") + " in " + big.FileName);
      break;
    }
    case opExtract:
      if (found) list.push_back(task);
      else Say(mkWarning, "Error extracting '" + task.bigName + "' file not found in " + big.FileName + TaskPlace(task));
      break;
    case opDelete:
      if (found) list.push_back(task);
      else Say(mkWarning, "Error deleting '" + task.bigName + "' file not found in " + big.FileName + TaskPlace(task));
      break;
    default:
      break;
  }
}

}  // namespace kovra
