#include "driver/run_unit.h"

#include <string>
#include <vector>

#include "driver/history_options.h"
#include "driver/program.h"
#include "platform/interruption.h"
#include "script/scnparser.h"
#include "transaction/transaction.h"

namespace kovra {

void RunAsOneUnit(Program& program, bool keepHistory, const std::function<void()>& work) {
  const HistoryLimits limits = HistoryLimitsOf(program);
  keepHistory = keepHistory && limits.Runs > 0;
  Transaction transaction;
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
  DeferInterruptions finishFirst;
  if (!keepHistory) return;
  for (const std::string& folder : transaction.ChangedFolders()) {
    program.Note("This run can be taken back with: kovra -undo " + folder);
    for (const std::string& line : TrimHistory(folder, limits)) program.Note(line);
  }
}

}  // namespace kovra
