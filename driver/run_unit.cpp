#include "driver/run_unit.h"

#include <string>
#include <vector>

#include "driver/history_options.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/interruption.h"
#include "script/scnparser.h"
#include "transaction/run_history.h"
#include "transaction/transaction.h"

namespace kovra {

namespace {

// Before the commit: every folder is still this run's, and its history is
// kept inside it, never through a link to somewhere else.
void CheckFolders(const std::vector<std::string>& folders, bool keepHistory) {
  CheckLocksStillHeld(folders);
  if (!keepHistory) return;
  for (const std::string& folder : folders) {
    if (const std::optional<std::string> target = LinkTargetOf(folder + kHistoryFolder)) {
      throw Error("Cannot keep the run in the history: " + folder + kHistoryFolder + ": it is a symbolic link to " +
                  *target + "; nothing was changed");
    }
  }
}

}  // namespace

void ReportCommitted(Program& program, const Transaction& transaction) {
  for (const std::string& line : transaction.Notes()) program.Note(line);
  // The work is in place; what was asked beyond it (a way back) was not.
  for (const std::string& line : transaction.Unfinished()) {
    program.Warning(line);
    program.Summary.Skip();
  }
}

void RunAsOneUnit(Program& program, bool keepHistory, const std::function<void()>& work) {
  const HistoryLimits limits = HistoryLimitsOf(program);
  keepHistory = keepHistory && limits.Runs > 0;
  Transaction transaction;
  transaction.CheckBeforeCommit([keepHistory](const std::vector<std::string>& folders) {
    CheckFolders(folders, keepHistory);
  });
  try {
    {
      TransactionScope scope(transaction);
      work();
    }
    ThrowIfInterrupted();
    if (keepHistory) {
      transaction.KeepHistory(WhatRan(program),
                              program.Parser ? program.Parser->immediateCommands : std::vector<std::string>{});
    }
    // Once the commit begins the run is finished, asked to stop or not.
    DeferInterruptions finishFirst;
    transaction.Commit();
  } catch (...) {
    for (const std::string& problem : transaction.Abandon()) program.Warning(problem);
    throw;
  }
  ReportCommitted(program, transaction);
  DeferInterruptions finishFirst;
  if (!keepHistory) return;
  for (const std::string& folder : transaction.ChangedFolders()) {
    program.Note("This run can be taken back with: kovra -undo " + folder);
    try {
      for (const std::string& line : TrimHistory(folder, limits)) program.Note(line);
    } catch (const Error& e) {
      // The run is in place; only the history's limits are not kept yet.
      program.Warning(std::string("The run's changes are in place, but trimming the history of ") + folder +
                      " failed (" + e.what() + "); the next run there trims it");
      program.Summary.Skip();
    }
  }
}

}  // namespace kovra
