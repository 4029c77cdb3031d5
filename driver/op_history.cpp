// "-undo" <dir or archive>: takes back the latest run kept in the folder's
// history (from every folder it changed, where it is the latest there too). "-history" <dir or archive> [-clear]: lists the runs kept there,
// newest first (with which of them can no longer be uninstalled, and why),
// or drops them all.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/history_folder.h"
#include "driver/json_document.h"
#include "driver/operation_list.h"
#include "driver/owners_json.h"
#include "driver/owners_text.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "driver/run_unit.h"
#include "driver/uninstall_check.h"
#include "platform/filesystem.h"
#include "platform/interruption.h"
#include "transaction/run_history.h"
#include "transaction/transaction.h"
#include "transaction/undo_run.h"

namespace kovra {
namespace {

// Joins the names with ", " between them; an empty list gives an empty string, which callers avoid
// by testing for emptiness first.
std::string FileList(const std::vector<std::string>& files) {
  std::string text;
  for (const std::string& file : files) text += (text.empty() ? "" : ", ") + file;
  return text;
}

// An empty folder string stands for the current folder, as in UndoFolders, which looks up the
// identity of "." for it.
std::string ShownFolder(const std::string& folder) {
  return folder.empty() ? std::string("the current folder") : folder;
}

// Each unit starts at ten of itself and the shift truncates: 10239 gives "10239 bytes", 10240
// gives "10 KB", 5000000 gives "4882 KB" (5000000 >> 10), and 10485760 gives "10 MB".
std::string Size(uint64_t bytes) {
  if (bytes < (uint64_t{10} << 10)) return std::to_string(bytes) + " bytes";
  if (bytes < (uint64_t{10} << 20)) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes >> 20) + " MB";
}

// The folders whose latest record is the latest run of `folder`: it alone,
// or every folder that run changed (its record's "folders") where it is the
// latest record still. The others, where it was undone already or a later
// run came since, go into `left`.
std::vector<std::string> UndoFolders(const std::string& folder, std::vector<std::string>& left) {
  // RunUndo calls this again after each relock, so `left` must start empty every time.
  left.clear();
  const std::optional<std::string> latest = LatestHistoryRecord(folder);
  // Without a latest record, or without a readable list of folders in it, only the named folder is
  // undone.
  if (!latest) return {folder};
  const std::optional<std::vector<std::string>> others = ReadRunFolders(folder, *latest);
  if (!others) return {folder};
  std::vector<std::string> folders{folder};
  // Folders are compared by identity, not by spelling, so the named folder listed again under
  // another path, or one folder listed twice, is taken only once.
  std::set<std::optional<FileIdentity>> seen{IdentityOf(folder.empty() ? "." : folder)};
  for (const std::string& other : *others) {
    // A folder that no longer exists cannot be undone, so it is reported as left.
    if (!DirectoryExists(other)) {
      left.push_back(other);
      continue;
    }
    if (!seen.insert(IdentityOf(other)).second) continue;
    // Only a folder whose own latest record has the same name joins the undo; anywhere else,
    // undoing would take back a later run first.
    if (LatestHistoryRecord(other) == latest) {
      folders.push_back(other);
    } else {
      left.push_back(other);
    }
  }
  return folders;
}

}  // namespace

OperationOutcome RunUndo(Program& program) {
  const std::optional<std::string> folder = HistoryFolder(program, "kovra -undo <dir or archive>");
  if (!folder) return OperationOutcome::Stop;
  // Anything after the one folder or archive is refused rather than ignored.
  if (program.Cmd.Has(3)) {
    program.Fatal("-undo takes one folder or archive; unexpected: " + program.Cmd.Arg(3));
    return OperationOutcome::Stop;
  }
  const bool preview = program.Cmd.Preview();
  const RunAccess access = preview ? RunAccess::Reading : RunAccess::Changing;
  // A run over several folders is taken back from all of them in one unit:
  // once their records are known, all of them are locked together (in the
  // order of their identities) and looked at again.
  std::optional<RunLocks> locks;
  // Only the named folder is locked at first, which is enough to read which folders its latest run
  // changed.
  locks.emplace(program, std::vector<std::string>{*folder}, access);
  std::vector<std::string> left;
  std::vector<std::string> folders = UndoFolders(*folder, left);
  // Folders found under the current locks may differ from those locked. In that case every lock is
  // released, the new set is locked, and the records are read again, until the set found equals
  // the set held. If run A touched folders X and Y, the first pass over X alone finds {X, Y},
  // relocks both, and stops once the second pass also finds {X, Y}.
  for (std::vector<std::string> locked{*folder}; folders != locked; folders = UndoFolders(*folder, left)) {
    locked = folders;
    locks.reset();
    locks.emplace(program, locked, access);
  }
  std::vector<UndoPlan> plans;
  // The plans follow the order of `folders`, so the first always belongs to the named folder, and
  // `folders` is never empty.
  for (const std::string& each : folders) plans.push_back(PlanUndo(each));
  for (const UndoPlan& plan : plans) {
    if (plan.OldVersionsUnchecked) {
      program.Warning("History record " + plan.Entry.Record + " of " + ShownFolder(plan.Folder) +
                      " was kept by an earlier version of kovra: the old versions it puts back are not checked");
    }
  }
  for (const std::string& other : left) {
    program.Note("The run also changed " + other + ", where it is not the latest run kept: it stays there");
  }
  // The run's time, its command and its immediate commands are read from the named folder's record
  // only.
  const HistoryEntry& undone = plans.front().Entry;
  // Names in a folder, with the folder when the run changed several.
  auto named = [&](const UndoPlan& plan, const std::string& name) {
    // A name gets its folder in front of it only when more than one folder is undone; with one
    // folder it is shown bare.
    return plans.size() > 1 ? ShownFolder(plan.Folder) + name : name;
  };
  // The preview only describes, folder by folder, what ApplyUndo would do. Nothing is written and
  // no record is dropped.
  if (preview) {
    program.Eventer.Event(&program, mkHeading, "Would undo the run of " + undone.When + ": " + undone.WhatRan);
    for (const UndoPlan& plan : plans) {
      for (const std::string& name : plan.InPlace) {
        program.Eventer.Event(&program, mkDetail, "Would put back the bytes the run overwrote in " + named(plan, name));
      }
      for (const auto& [name, length] : plan.Cuts) {
        program.Eventer.Event(&program, mkDetail,
                              "Would cut " + named(plan, name) + " back to " + std::to_string(length) + " bytes");
      }
      for (const std::string& name : plan.PutBack) {
        program.Eventer.Event(&program, mkDetail, "Would put back the old version of " + named(plan, name));
      }
      for (const std::string& name : plan.Removed) {
        program.Eventer.Event(&program, mkDetail, "Would remove, as the run created it: " + named(plan, name));
      }
      program.Eventer.Event(&program, mkDetail,
                            "Would drop history record " + plan.Entry.Record +
                                (plans.size() > 1 ? " of " + ShownFolder(plan.Folder) : std::string()));
    }
  } else {
    Transaction transaction;
    // Before committing, the transaction checks that the locks taken above are still held.
    transaction.CheckBeforeCommit(CheckLocksStillHeld);
    try {
      for (const UndoPlan& plan : plans) ApplyUndo(plan, transaction);
      // An interruption that arrives while the plans are applied stops the run here, before the
      // commit. While the guard lives, interruptions wait until Commit returns, so the commit
      // itself is not cut short.
      ThrowIfInterrupted();
      DeferInterruptions finishFirst;
      transaction.Commit();
    } catch (...) {
      // Whatever the failure, the transaction is abandoned, each problem it reports becomes a
      // warning, and the exception then goes on to the caller.
      for (const std::string& problem : transaction.Abandon()) program.Warning(problem);
      throw;
    }
    ReportCommitted(program, transaction);
    program.Eventer.Event(&program, mkHeading, "Undid the run of " + undone.When + ": " + undone.WhatRan);
    for (const UndoPlan& plan : plans) {
      std::vector<std::string> changed, created;
      // The report lists the record's changed and created files, which can differ from the plan's
      // finer lists of in-place writes, cuts and restored versions.
      for (const std::string& name : plan.Entry.Changed) changed.push_back(named(plan, name));
      for (const std::string& name : plan.Entry.Created) created.push_back(named(plan, name));
      if (!changed.empty()) program.Note("Put back: " + FileList(changed));
      if (!created.empty()) program.Note("Removed, as the run had created them: " + FileList(created));
    }
  }
  // Immediate commands cannot be taken back, so both the preview and the real run warn about them.
  for (const std::string& command : undone.Immediate) {
    program.Warning(std::string(preview ? "Would not undo" : "Not undone") + ": the immediate command \"" + command +
                    "\" of that run acted outside it");
  }
  return OperationOutcome::Finish;
}

OperationOutcome RunHistory(Program& program) {
  // This combination is refused before the folder is even resolved.
  if (program.Cmd.ParamExists("clear") && JsonRequested(program)) {
    program.Fatal("-json does not apply to -history -clear, which lists nothing");
    return OperationOutcome::Stop;
  }
  const std::optional<std::string> folder = HistoryFolder(program, "kovra -history <dir or archive> [-clear]");
  if (!folder) return OperationOutcome::Stop;
  if (program.Cmd.ParamExists("clear")) {
    // The preview only counts the records, under a read lock.
    if (program.Cmd.Preview()) {
      RunLocks locks(program, {*folder}, RunAccess::Reading);
      const size_t kept = HistoryRecordCount(*folder);
      program.Note("Would drop " + std::to_string(kept) + (kept == 1 ? " run" : " runs") + " from the history of " +
                   ShownFolder(*folder));
      return OperationOutcome::Finish;
    }
    RunLocks locks(program, {*folder}, RunAccess::Changing);
    std::string unfinished;
    // ClearHistory returns how many records it dropped, and leaves a message in `unfinished` when
    // something is left over. That message becomes a warning, and the run is counted as skipped.
    const size_t dropped = ClearHistory(*folder, unfinished);
    program.Note("Dropped " + std::to_string(dropped) + (dropped == 1 ? " run" : " runs") + " from the history of " +
                 ShownFolder(*folder) + "; none of them can be undone now");
    if (!unfinished.empty()) {
      program.Warning(unfinished);
      program.Summary.Skip();
    }
    return OperationOutcome::Finish;
  }
  RunLocks locks(program, {*folder}, RunAccess::Reading);
  const std::vector<HistoryEntry> history = ReadHistory(*folder);
  const bool json = JsonRequested(program);
  // The guard depends on -json, so that with JSON the text lines go to the log file and standard
  // output carries only the document.
  const LogFileOnly textInLog(program.Log, json);
  if (history.empty()) {
    program.Log.LogLine("No runs are kept in the history of " + ShownFolder(*folder));
    // An empty history still yields a JSON document, with no entries.
    if (json) WriteJsonDocument(HistoryDocument(*folder, history, EntryOwners(*folder), {}));
    return OperationOutcome::Finish;
  }
  const EntryOwners owners(*folder);
  // Owners, entry states and uninstall checks are computed once for the whole history, not once
  // per record.
  const std::vector<EntryNow> entries = CheckOwnedEntries(*folder, owners);
  const std::map<uint64_t, UninstallCheck> uninstalls = CheckUninstalls(*folder, owners);
  for (const HistoryEntry& entry : history) {
    program.Log.LogLine(entry.Record + "  " + entry.When + "  " + entry.WhatRan);
    // The record name is read as a decimal number, which is the key the state and uninstall checks
    // use.
    for (const std::string& line : RunStateLines(std::stoull(entry.Record), owners, entries, uninstalls)) {
      program.Log.LogLine(line);
    }
    if (!entry.Changed.empty()) program.Log.LogLine("    changed: " + FileList(entry.Changed));
    if (!entry.Created.empty()) program.Log.LogLine("    created: " + FileList(entry.Created));
    if (!entry.Removed.empty()) program.Log.LogLine("    removed: " + FileList(entry.Removed));
    for (const std::string& command : entry.Immediate) program.Log.LogLine("    immediate, not undone: " + command);
    program.Log.LogLine("    history holds " + Size(entry.Bytes));
  }
  if (json) WriteJsonDocument(HistoryDocument(*folder, history, owners, entries, uninstalls));
  return OperationOutcome::Finish;
}

}  // namespace kovra
