// "-undo" <dir or archive>: takes back the latest run kept in the folder's
// history. "-history" <dir or archive> [-clear]: lists the runs kept there,
// newest first (with which of them can no longer be uninstalled, and why),
// or drops them all.
#include <map>
#include <optional>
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

std::string FileList(const std::vector<std::string>& files) {
  std::string text;
  for (const std::string& file : files) text += (text.empty() ? "" : ", ") + file;
  return text;
}

std::string ShownFolder(const std::string& folder) {
  return folder.empty() ? std::string("the current folder") : folder;
}

std::string Size(uint64_t bytes) {
  if (bytes < (uint64_t{10} << 10)) return std::to_string(bytes) + " bytes";
  if (bytes < (uint64_t{10} << 20)) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes >> 20) + " MB";
}

}  // namespace

OperationOutcome RunUndo(Program& program) {
  const std::optional<std::string> folder = HistoryFolder(program, "kovra -undo <dir or archive>");
  if (!folder) return OperationOutcome::Stop;
  if (program.Cmd.Has(3)) {
    program.Fatal("-undo takes one folder or archive; unexpected: " + program.Cmd.Arg(3));
    return OperationOutcome::Stop;
  }
  const bool preview = program.Cmd.Preview();
  RunLocks locks(program, {*folder}, preview ? RunAccess::Reading : RunAccess::Changing);
  const UndoPlan plan = PlanUndo(*folder);
  if (plan.OldVersionsUnchecked) {
    program.Warning("History record " + plan.Entry.Record + " of " + ShownFolder(*folder) +
                    " was kept by an earlier version of kovra: the old versions it puts back are not checked");
  }
  const HistoryEntry& undone = plan.Entry;
  if (preview) {
    program.Eventer.Event(&program, mkHeading, "Would undo the run of " + undone.When + ": " + undone.WhatRan);
    for (const std::string& name : plan.InPlace) {
      program.Eventer.Event(&program, mkDetail, "Would put back the bytes the run overwrote in " + name);
    }
    for (const auto& [name, length] : plan.Cuts) {
      program.Eventer.Event(&program, mkDetail, "Would cut " + name + " back to " + std::to_string(length) + " bytes");
    }
    for (const std::string& name : plan.PutBack) {
      program.Eventer.Event(&program, mkDetail, "Would put back the old version of " + name);
    }
    for (const std::string& name : plan.Removed) {
      program.Eventer.Event(&program, mkDetail, "Would remove, as the run created it: " + name);
    }
    program.Eventer.Event(&program, mkDetail, "Would drop history record " + undone.Record);
  } else {
    Transaction transaction;
    transaction.CheckBeforeCommit(CheckLocksStillHeld);
    try {
      ApplyUndo(plan, transaction);
      ThrowIfInterrupted();
      DeferInterruptions finishFirst;
      transaction.Commit();
    } catch (...) {
      for (const std::string& problem : transaction.Abandon()) program.Warning(problem);
      throw;
    }
    ReportCommitted(program, transaction);
    program.Eventer.Event(&program, mkHeading, "Undid the run of " + undone.When + ": " + undone.WhatRan);
    if (!undone.Changed.empty()) program.Note("Put back: " + FileList(undone.Changed));
    if (!undone.Created.empty()) program.Note("Removed, as the run had created them: " + FileList(undone.Created));
  }
  for (const std::string& command : undone.Immediate) {
    program.Warning(std::string(preview ? "Would not undo" : "Not undone") + ": the immediate command \"" + command +
                    "\" of that run acted outside it");
  }
  return OperationOutcome::Finish;
}

OperationOutcome RunHistory(Program& program) {
  if (program.Cmd.ParamExists("clear") && JsonRequested(program)) {
    program.Fatal("-json does not apply to -history -clear, which lists nothing");
    return OperationOutcome::Stop;
  }
  const std::optional<std::string> folder = HistoryFolder(program, "kovra -history <dir or archive> [-clear]");
  if (!folder) return OperationOutcome::Stop;
  if (program.Cmd.ParamExists("clear")) {
    if (program.Cmd.Preview()) {
      RunLocks locks(program, {*folder}, RunAccess::Reading);
      const size_t kept = HistoryRecordCount(*folder);
      program.Note("Would drop " + std::to_string(kept) + (kept == 1 ? " run" : " runs") + " from the history of " +
                   ShownFolder(*folder));
      return OperationOutcome::Finish;
    }
    RunLocks locks(program, {*folder}, RunAccess::Changing);
    std::string unfinished;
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
  const LogFileOnly textInLog(program.Log, json);
  if (history.empty()) {
    program.Log.LogLine("No runs are kept in the history of " + ShownFolder(*folder));
    if (json) WriteJsonDocument(HistoryDocument(*folder, history, EntryOwners(*folder), {}));
    return OperationOutcome::Finish;
  }
  const EntryOwners owners(*folder);
  const std::vector<EntryNow> entries = CheckOwnedEntries(*folder, owners);
  const std::map<uint64_t, UninstallCheck> uninstalls = CheckUninstalls(*folder, owners);
  for (const HistoryEntry& entry : history) {
    program.Log.LogLine(entry.Record + "  " + entry.When + "  " + entry.WhatRan);
    for (const std::string& line : RunStateLines(std::stoull(entry.Record), owners, entries, uninstalls)) {
      program.Log.LogLine(line);
    }
    if (!entry.Changed.empty()) program.Log.LogLine("    changed: " + FileList(entry.Changed));
    if (!entry.Created.empty()) program.Log.LogLine("    created: " + FileList(entry.Created));
    for (const std::string& command : entry.Immediate) program.Log.LogLine("    immediate, not undone: " + command);
    program.Log.LogLine("    history holds " + Size(entry.Bytes));
  }
  if (json) WriteJsonDocument(HistoryDocument(*folder, history, owners, entries, uninstalls));
  return OperationOutcome::Finish;
}

}  // namespace kovra
