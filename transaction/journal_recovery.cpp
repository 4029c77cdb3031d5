/*
 * Recovers a folder after an interrupted run: every journal left in it is read, judged committed
 * or not from its Commit record (and, for a run over several folders, its decision file), then
 * undone or completed. ReadPending reads and checks all journals first, so a bad journal or,
 * without repair, a new file that fails its check stops everything before any file changes. An
 * uncommitted run is undone by restoring saved bytes, putting set-aside files back and removing
 * temporary files. A committed one has its missing renames, cuts and drops done, then its journal
 * is kept as history or dropped. Undo, Repair and DropJournal delete the journal only after the
 * work it drives, so a stop part way leaves it to drive the same work again.
 */
#include "transaction/journal_recovery.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/stop_point.h"
#include "transaction/run_history.h"

namespace kovra {
namespace {

// A temporary name is a plain file name that starts with "~". The plain-name check runs first, so
// name[0] is never read on an empty string.
bool IsTempName(const std::string& name) { return IsPlainFileName(name) && name[0] == '~'; }

// A journal only ever names files beside it; anything else was not written
// by this program and is refused before anything is done.
void CheckNames(const ParsedJournal& journal, const std::string& path) {
  // Counts the Install records seen so far, so each Commit record is compared with the installs
  // before it. For example, two Install records and then a Commit with Number 2 pass, but Number 3
  // is refused.
  size_t installs = 0;
  auto refuse = [&](const std::string& why) {
    throw Error("The journal " + path + " cannot be used: " + why);
  };
  // Only the committed records are checked; the tail is used only by RemoveTempFiles, which itself
  // takes nothing but "~" names from it.
  for (const JournalRecord& record : journal.Committed) {
    switch (record.Kind) {
      case JournalKind::OldLength:
      case JournalKind::SavedBytes:
        if (!IsPlainFileName(record.Path)) refuse("it names a file outside its folder");
        break;
      case JournalKind::TempFile:
        if (!IsTempName(record.Path)) refuse("it names a temporary file that is not one");
        break;
      // The source may be a temporary file or a name IsHistoryFileName accepts, but the target
      // must always be a plain name in this folder.
      case JournalKind::Install:
        // An undo puts a file back from the folder's history.
        if ((!IsTempName(record.Path) && !IsHistoryFileName(record.Path)) || !IsPlainFileName(record.Target)) {
          refuse("it names a file outside its folder");
        }
        ++installs;
        break;
      case JournalKind::Rename:
      case JournalKind::SetAside:
      case JournalKind::OldVersion:
        if (!IsTempName(record.Path) || !IsPlainFileName(record.Target)) refuse("it names a file outside its folder");
        break;
      case JournalKind::Kept:
      case JournalKind::Drop:
        if (!IsRecordNumber(record.Path)) refuse("it names a history record that is not one");
        break;
      case JournalKind::After:
      case JournalKind::Cut:
        if (!IsPlainFileName(record.Path)) refuse("it names a file outside its folder");
        break;
      // An Immediate record names no file, so nothing about it is checked.
      case JournalKind::Immediate:
        break;
      case JournalKind::Commit:
        if (record.Number != installs) refuse("its commit record does not match its install records");
        break;
      // Member records belong only in a commit decision file, so a journal holding one is refused.
      case JournalKind::Member:
        refuse("it holds a record of a commit decision file");
    }
  }
}

// Returns the first Commit record of the committed part, or null when there is none. A null result
// makes the run uncommitted.
const JournalRecord* FindCommit(const ParsedJournal& journal) {
  for (const JournalRecord& record : journal.Committed) {
    if (record.Kind == JournalKind::Commit) return &record;
  }
  return nullptr;
}

// Declared here because IsCommitted and IsSpentDecisionFile use it before its definition at the
// end of the anonymous namespace.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// A run over several folders is committed when its decision file exists and
// names this journal; it is written whole under its own name or not at all.
bool IsCommitted(const std::string& journalPath, const ParsedJournal& journal) {
  // With no Commit record the run never reached its commit point, so it is undone.
  const JournalRecord* commit = FindCommit(journal);
  if (!commit) return false;
  if (commit->Target.empty()) return true;
  // A missing decision file means the run over several folders never committed. One that exists
  // but does not name this journal is an error rather than a no, and an unreadable one raises
  // through ParseJournal.
  if (!FileExists(commit->Target)) return false;
  ParsedJournal decision = ParseJournal(ReadWholeFile(commit->Target), commit->Target);
  for (const JournalRecord& record : decision.Committed) {
    if (record.Kind == JournalKind::Member && IsSameFile(record.Path, journalPath)) return true;
  }
  throw Error("The journal " + journalPath + " cannot be used: its commit decision file " + commit->Target +
              " does not name it");
}

// The records of the committed part of one kind, in order; installs and
// set-asides stop at the commit record.
std::vector<const JournalRecord*> Records(const ParsedJournal& journal, JournalKind kind) {
  // Collects from the committed part only, in file order, so callers can walk the result
  // backwards.
  std::vector<const JournalRecord*> out;
  for (const JournalRecord& record : journal.Committed) {
    if (record.Kind == kind) out.push_back(&record);
  }
  return out;
}

// The verdict on one Install record, made before any file is touched so that every install can be
// judged before any rename.
struct InstallCheck {
  const JournalRecord* record = nullptr;
  bool tempReady = false;  // the temporary file is there and verified: rename it
  std::string problem;     // empty: verified (or already in place)
};

// Formats a found file the same way CheckInstalls formats what an Install record expects, so the
// two can be compared side by side in a message.
std::string Describe(const FileCheck& found) {
  return std::to_string(found.Length) + " bytes, CRC-32 " + std::to_string(found.Crc);
}

// There are three cases for each Install record. When the temporary file is present it must match
// the length and CRC, and it is renamed only then. When it is absent, a target that matches means
// the rename already happened and there is no problem. When it is absent and the target is missing
// or different, that is a problem.
std::vector<InstallCheck> CheckInstalls(const std::string& folder, const ParsedJournal& journal) {
  std::vector<InstallCheck> checks;
  for (const JournalRecord* record : Records(journal, JournalKind::Install)) {
    InstallCheck check;
    check.record = record;
    const std::string expected = std::to_string(record->Number) + " bytes, CRC-32 " + std::to_string(record->Crc);
    auto matches = [&](const std::string& path, std::string& why) {
      FileCheck found = CheckFile(path);
      if (found.Length == record->Number && found.Crc == record->Crc) return true;
      why = folder + record->Path + " is not the file the run wrote (" + Describe(found) + " instead of " +
            expected + ")";
      return false;
    };
    const std::string source = PathInFolder(folder, record->Path);
    if (FileExists(source)) {
      // A temporary file that is present but does not match leaves tempReady false and a problem
      // set, so it is never renamed over the target.
      check.tempReady = matches(source, check.problem);
    } else if (!FileExists(folder + record->Target)) {
      check.problem = folder + record->Path + ", the new " + record->Target + ", is missing";
    } else {
      std::string why;
      if (!matches(folder + record->Target, why)) {
        check.problem = folder + record->Path + ", the new " + record->Target + ", is missing";
      }
    }
    checks.push_back(std::move(check));
  }
  return checks;
}

// Renames only the verified temporary files, then syncs the folder once. The returned count is the
// number of renames done now, not the number of Install records.
size_t CompleteRenames(const std::string& folder, const std::vector<InstallCheck>& checks) {
  size_t renamed = 0;
  for (const InstallCheck& check : checks) {
    if (!check.tempReady) continue;
    RenameReplace(PathInFolder(folder, check.record->Path), folder + check.record->Target);
    StopPoint();
    ++renamed;
  }
  SyncDirectory(folder);
  return renamed;
}

// After the commit the old versions set aside are what the run replaced.
size_t RemoveSetAside(const std::string& folder, const ParsedJournal& journal) {
  size_t removed = 0;
  for (const JournalRecord* record : Records(journal, JournalKind::SetAside)) {
    // A set-aside file already gone, for example because an earlier recovery removed it, is
    // skipped, so the removal can be repeated.
    if (!FileExists(folder + record->Path)) continue;
    if (!DeleteFile(folder + record->Path)) throw Error("Cannot remove the old version " + folder + record->Path);
    StopPoint();
    ++removed;
  }
  SyncDirectory(folder);
  return removed;
}

// Deleting the journal is the last step of each undo, repair or drop, and the sync makes that
// deletion reach the disk.
void RemoveJournal(const std::string& folder, const std::string& path) {
  if (!DeleteFile(path)) throw Error("Cannot remove the journal " + path);
  StopPoint();
  SyncDirectory(folder);
}

// A decision file outlives the journals it names by a moment only; one
// whose journals are all gone (or one never put in place) is spent. One
// that cannot be read is not ours to judge.
bool IsSpentDecisionFile(const std::string& path) {
  // Only names with the commit stem that no run holds open are judged. A name with the setup
  // suffix was never put in place, so it is spent at once.
  if (!ExtractFileName(path).starts_with(kCommitStem) || IsFileHeld(path)) return false;
  if (path.ends_with(kJournalSetupSuffix)) return true;
  try {
    // The file is spent only when every record is a Member whose journal no longer exists. Any
    // other record, or a member journal still there, keeps it. A file with no records counts as
    // spent.
    for (const JournalRecord& record : ParseJournal(ReadWholeFile(path), path).Committed) {
      if (record.Kind != JournalKind::Member || FileExists(record.Path)) return false;
    }
  } catch (const Error&) {
    return false;
  }
  return true;
}

void RemoveSpentDecisionFile(const std::string& path) {
  if (!IsSpentDecisionFile(path)) return;
  if (!DeleteFile(path)) throw Error("Cannot remove the spent commit decision file " + path);
  StopPoint();
}

// Every file in the folder that starts with the commit stem is offered to RemoveSpentDecisionFile,
// which deletes only the spent ones.
void RemoveSpentDecisionFiles(const std::string& folder) {
  for (const std::string& name : ListFiles(folder, std::string(kCommitStem) + "*")) RemoveSpentDecisionFile(folder + name);
}

// One journal of the folder with its verdict. The checks are filled only for a committed run; an
// uncommitted one keeps an empty list.
struct Pending {
  std::string path;
  ParsedJournal journal;
  bool committed = false;
  std::vector<InstallCheck> checks;
};

// Ensures the folder ends with a separator, because paths are built by plain concatenation. For
// example, "data" becomes "data" followed by kPathDelimiter, while "data/" and an empty folder are
// returned unchanged.
std::string WithDelimiter(const std::string& folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') return folder + kPathDelimiter;
  return folder;
}

// Reads, checks and decides every journal of the folder before any is acted on.
std::vector<Pending> ReadPending(const std::string& folder) {
  std::vector<Pending> pending;
  for (const std::string& name : ListFiles(folder, std::string(kJournalStem) + "*")) {
    const std::string path = folder + name;
    // A held journal still belongs to a live run, so it is neither undone nor completed.
    if (IsFileHeld(path)) continue;  // its run is still going
    if (name.size() > 4 && name.ends_with(kJournalSetupSuffix)) {
      // Set up but never put in place: it protects nothing.
      DeleteFile(path);
      continue;
    }
    // Any error from reading, judging or checking one journal aborts the whole recovery, and no
    // journal is acted on.
    try {
      Pending item;
      item.path = path;
      item.journal = ReadJournal(path);
      item.committed = IsCommitted(path, item.journal);
      if (item.committed) item.checks = CheckInstalls(folder, item.journal);
      pending.push_back(std::move(item));
    } catch (const Error& e) {
      throw Error(std::string(e.what()) +
                  "; nothing was changed. The run that left it may have left this folder half changed: restore it "
                  "from a backup if needed, then delete the journal");
    }
  }
  return pending;
}

// The work of a committed run: the renames still missing, the cuts and
// drops, its temporary files gone.
void CompleteWork(const std::string& folder, const ParsedJournal& journal, const std::vector<InstallCheck>& checks,
                  size_t& renamed, size_t& removed) {
  // The order matters: new files are put in place, then the Cut and Drop steps run, and then the
  // temporary files are removed. This way a temporary file is never deleted before its rename.
  renamed = CompleteRenames(folder, checks);
  FinishCommittedSteps(folder, journal);
  removed = RemoveTempFiles(folder, journal);
}

// A committed run not kept in the history: its old versions and journal go.
void DropJournal(const std::string& folder, const std::string& path, const ParsedJournal& journal) {
  // The old versions go before the journal, so a stop between the two leaves a journal that can
  // still name them for removal.
  RemoveSetAside(folder, journal);
  RemoveJournal(folder, path);
}

std::string Undo(const std::string& folder, const Pending& item) {
  // Saved bytes are restored before the set-aside files are renamed back, and the temporary files
  // go next. Each step skips what is already done, so after a stop a rerun driven by the same
  // journal repeats the undo.
  size_t restored = RestoreSavedBytes(folder, item.journal);
  size_t putBack = PutBackSetAside(folder, item.journal);
  size_t removed = RemoveTempFiles(folder, item.journal);
  RemoveJournal(folder, item.path);
  return "Undid an interrupted run from " + item.path + ": " + std::to_string(restored) +
         " overwritten ranges restored, " + std::to_string(putBack) + " files put back, " + std::to_string(removed) +
         " temporary files removed";
}

void Complete(const std::string& folder, const Pending& item, std::vector<std::string>& lines) {
  size_t renamed = 0, removed = 0;
  CompleteWork(folder, item.journal, item.checks, renamed, removed);
  lines.push_back("Completed an interrupted run from " + item.path + ": " + std::to_string(renamed) +
                  " files put in place, " + std::to_string(removed) + " temporary files removed");
  // A kept run hands its journal and old versions to the history. Otherwise they are deleted.
  if (IsKept(item.journal)) {
    try {
      KeepAsHistory(folder, item.path, item.journal);
    } catch (const Error& e) {
      // A journal already in the record is made whole by FinishHistory.
      if (FileExists(item.path)) {
        // Its changes are in place; only the way back is lost.
        lines.push_back("The interrupted run from " + item.path + " could not be kept in the history of " + folder +
                        " (" + e.what() + "): it can no longer be undone");
        DropJournal(folder, item.path, item.journal);
      }
    }
  } else {
    DropJournal(folder, item.path, item.journal);
  }
  // Only a run over several folders has a decision file. It is removed here only once every
  // journal it names is gone.
  if (const JournalRecord* commit = FindCommit(item.journal); commit && !commit->Target.empty()) {
    RemoveSpentDecisionFile(commit->Target);
  }
}

// -fix over a committed run that cannot be completed as it was written.
void Repair(const std::string& folder, const Pending& item, std::vector<std::string>& lines) {
  lines.push_back("Repairing " + folder + " from the journal " + item.path);
  // A verified temporary file is renamed into place. An install with a problem is reported and
  // skipped. An install already in place has neither, and it is passed over without a line.
  for (const InstallCheck& check : item.checks) {
    const std::string target = folder + check.record->Target;
    if (check.tempReady) {
      RenameReplace(PathInFolder(folder, check.record->Path), target);
      StopPoint();
      lines.push_back("Put the new " + check.record->Target + " in place");
    } else if (!check.problem.empty()) {
      lines.push_back("Skipped " + check.record->Target + ": " + check.problem);
    }
  }
  for (const JournalRecord* record : Records(item.journal, JournalKind::SetAside)) {
    const std::string aside = folder + record->Path;
    if (!FileExists(aside)) continue;
    // When a target exists, whether new or left as it was, its old version is deleted. When none
    // exists, the old version is renamed back so the file is not lost.
    if (FileExists(folder + record->Target)) {
      if (!DeleteFile(aside)) throw Error("Cannot remove the old version " + aside);
      StopPoint();
      lines.push_back("Removed the old version of " + record->Target);
    } else {
      RenameReplace(aside, folder + record->Target);
      StopPoint();
      lines.push_back("Put back the old version of " + record->Target + ": no new one exists");
    }
  }
  SyncDirectory(folder);
  size_t removed = RemoveTempFiles(folder, item.journal);
  if (removed > 0) lines.push_back("Removed " + std::to_string(removed) + " temporary files");
  RemoveJournal(folder, item.path);
  lines.push_back("Dropped the journal " + item.path);
}

std::vector<std::string> Recover(const std::string& folderIn, bool repair) {
  const std::string folder = WithDelimiter(folderIn);
  std::vector<std::string> lines;
  std::vector<Pending> pending = ReadPending(folder);
  for (const Pending& item : pending) {
    // With repair the problems are allowed through to Repair. Without it, the first problem of any
    // journal stops the recovery before any journal is acted on.
    if (repair) continue;
    for (const InstallCheck& check : item.checks) {
      if (check.problem.empty()) continue;
      throw Error("The journal " + item.path + " cannot be completed: " + check.problem +
                  "; nothing was changed. Run kovra -fix on " + folder + " to repair the folder");
    }
  }
  for (const Pending& item : pending) {
    // For an uncommitted journal the check list is empty, so whole is true, but the committed flag
    // is tested first. Repair is reached only when repair is set, because otherwise the first pass
    // has already thrown.
    const bool whole = std::all_of(item.checks.begin(), item.checks.end(),
                                   [](const InstallCheck& check) { return check.problem.empty(); });
    if (!item.committed) lines.push_back(Undo(folder, item));
    else if (whole) Complete(folder, item, lines);
    else Repair(folder, item, lines);
  }
  // Spent decision files are removed only after every journal is done, since completing a journal
  // can make a decision file spent.
  RemoveSpentDecisionFiles(folder);
  for (std::string& line : FinishHistory(folder)) lines.push_back(std::move(line));
  return lines;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  FileStream file(path, OpenMode::Read, Share::DenyNone);
  uint64_t size = file.Size();
  // A file above 2^40 bytes is refused before any memory is allocated for it.
  if (size > (uint64_t{1} << 40)) throw Error("The journal " + path + " is too large to be one");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file.ReadExact(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace

ParsedJournal ReadJournal(const std::string& path, SavedPayloads payloads) {
  ParsedJournal journal;
  // Held reads the whole file into memory, so saved bytes can be restored. Placed streams it, so
  // the saved bytes are read later from the file.
  if (payloads == SavedPayloads::Held) {
    journal = ParseJournal(ReadWholeFile(path), path);
  } else {
    FileStream file(path, OpenMode::Read, Share::DenyNone);
    journal = ParseJournal(file, path, payloads);
  }
  // The names are checked after every read, so no caller acts on a journal that names a file
  // outside its folder.
  CheckNames(journal, path);
  return journal;
}

size_t RestoreSavedBytes(const std::string& folder, const ParsedJournal& journal, const std::string& onlyName,
                         FileStream* through) {
  std::map<std::string, std::unique_ptr<FileStream>> files;
  // Each name's stream is opened once and cached, and a missing file caches a null slot so it is
  // skipped every time. When `through` is given, every record writes through that one stream
  // instead.
  auto open = [&](const std::string& name) -> FileStream* {
    if (through) return through;
    auto found = files.find(name);
    if (found != files.end()) return found->second.get();
    std::unique_ptr<FileStream>& slot = files[name];
    // A file that is gone has nothing left to restore.
    if (FileExists(folder + name)) slot = std::make_unique<FileStream>(folder + name, OpenMode::ReadWrite, Share::DenyWrite);
    return slot.get();
  };
  // This check runs before any write: Placed journals have empty Bytes, and restoring from them
  // would write nothing.
  if (journal.Payloads != SavedPayloads::Held) throw Error("The journal's saved bytes were not read: nothing is restored");
  size_t restored = 0;
  // The records are walked from last to first, so the earliest saved bytes for a range are written
  // last and the oldest length is set last. For example, OldLength 100, then SavedBytes at 40 "x",
  // then SavedBytes at 40 "y" writes y, then x, then cuts the file to 100, leaving x.
  for (auto it = journal.Committed.rbegin(); it != journal.Committed.rend(); ++it) {
    const JournalRecord& record = *it;
    if (!onlyName.empty() && record.Path != onlyName) continue;
    if (record.Kind == JournalKind::SavedBytes) {
      FileStream* file = open(record.Path);
      if (!file) continue;
      file->Seek(record.Number);
      file->Write(record.Bytes.data(), record.Bytes.size());
      StopPoint();
      ++restored;
    } else if (record.Kind == JournalKind::OldLength) {
      FileStream* file = open(record.Path);
      if (!file) continue;
      file->SetSize(record.Number);
      StopPoint();
    }
  }
  for (auto& [name, file] : files) {
    if (file) file->Flush();
  }
  if (through) through->Flush();
  return restored;
}

size_t RemoveTempFiles(const std::string& folder, const ParsedJournal& journal) {
  std::set<std::string> names;
  // The tail is included because its records name temporary files of a step that had not begun.
  // The set removes duplicate names and sorts them.
  for (const auto* records : {&journal.Committed, &journal.Tail}) {
    for (const JournalRecord& record : *records) {
      // Only "~" names are deleted, even from the tail, whose names CheckNames never saw.
      if ((record.Kind == JournalKind::TempFile || record.Kind == JournalKind::Rename) && IsTempName(record.Path)) {
        names.insert(record.Path);
      }
    }
  }
  size_t removed = 0;
  for (const std::string& name : names) {
    if (!FileExists(folder + name)) continue;
    if (!DeleteFile(folder + name)) throw Error("Cannot remove the temporary file " + folder + name);
    StopPoint();
    ++removed;
  }
  SyncDirectory(folder);
  return removed;
}

std::vector<std::string> RecoverInterruptedRuns(const std::string& folder) { return Recover(folder, false); }

// Every install is checked before any rename, and the first problem is raised as the error. The
// journal is returned so the caller can pass it to EndCommittedJournal.
ParsedJournal CompleteCommittedWork(const std::string& folder, const std::string& path) {
  ParsedJournal journal = ReadJournal(path);
  const std::vector<InstallCheck> checks = CheckInstalls(folder, journal);
  for (const InstallCheck& check : checks) {
    if (!check.problem.empty()) throw Error(check.problem);
  }
  size_t renamed = 0, removed = 0;
  CompleteWork(folder, journal, checks, renamed, removed);
  return journal;
}

void EndCommittedJournal(const std::string& folder, const std::string& path, const ParsedJournal& journal) {
  if (IsKept(journal)) KeepAsHistory(folder, path, journal);
  else DropJournal(folder, path, journal);
  FinishHistory(folder);
}

void RemoveDecisionFileIfSpent(const std::string& path) { RemoveSpentDecisionFile(path); }

std::vector<std::string> RepairInterruptedRuns(const std::string& folder) { return Recover(folder, true); }

// Any journal no run holds counts, including a setup one that recovery would only delete. A spent
// decision file counts too, and so does a history that still needs finishing.
bool HasInterruptedRuns(const std::string& folderIn) {
  const std::string folder = WithDelimiter(folderIn);
  for (const std::string& name : ListFiles(folder, std::string(kJournalStem) + "*")) {
    if (!IsFileHeld(folder + name)) return true;
  }
  for (const std::string& name : ListFiles(folder, std::string(kCommitStem) + "*")) {
    if (IsSpentDecisionFile(folder + name)) return true;
  }
  return HistoryNeedsFinishing(folder);
}

bool IsKept(const ParsedJournal& journal) {
  return std::any_of(journal.Committed.begin(), journal.Committed.end(),
                     [](const JournalRecord& record) { return record.Kind == JournalKind::Kept; });
}

void FinishCommittedSteps(const std::string& folder, const ParsedJournal& journal) {
  for (const JournalRecord& record : journal.Committed) {
    // A Cut only ever shortens a file. A file already at or below Number, or gone, is left alone,
    // so repeating the step changes nothing.
    if (record.Kind == JournalKind::Cut && FileExists(folder + record.Path) &&
        FileLength(folder + record.Path) > record.Number) {
      FileStream file(folder + record.Path, OpenMode::ReadWrite, Share::DenyWrite);
      file.SetSize(record.Number);
      file.Flush();
      StopPoint();
    } else if (record.Kind == JournalKind::Drop) {
      DropHistoryRecord(folder, record.Path);
    }
  }
}

size_t PutBackSetAside(const std::string& folder, const ParsedJournal& journal) {
  std::vector<const JournalRecord*> records = Records(journal, JournalKind::SetAside);
  size_t putBack = 0;
  // The set-asides are walked from last to first, so when one target was set aside twice, the
  // earliest and oldest version is renamed back last and stays.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const JournalRecord& record = **it;
    // Recorded before the move: a record whose file is not there was never moved.
    if (!FileExists(folder + record.Path)) continue;
    RenameReplace(folder + record.Path, folder + record.Target);
    StopPoint();
    ++putBack;
  }
  SyncDirectory(folder);
  return putBack;
}

FileCheck CheckFile(const std::string& path) {
  FileStream file(path, OpenMode::Read, Share::DenyNone);
  FileCheck check;
  check.Length = file.Size();
  // The CRC covers the whole file, from offset 0 to the length just read.
  check.Crc = CrcOfRange(file, 0, check.Length);
  return check;
}

uint32_t CrcOfRange(FileStream& file, uint64_t offset, uint64_t length) {
  uint32_t crc = 0;
  // The buffer holds at most 4 MiB. For example, 10 MiB is read as 4, 4 and 2 MiB, and a length of
  // 0 reads nothing and gives a CRC of 0.
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(length, uint64_t{4} << 20)));
  file.Seek(offset);
  for (uint64_t left = length; left > 0;) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    file.ReadExact(block.data(), chunk);
    crc = JournalCrc(crc, {block.data(), chunk});
    left -= chunk;
  }
  return crc;
}

}  // namespace kovra
