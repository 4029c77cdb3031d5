#pragma once
// One changing run as one unit: every file it changes through the writers is
// put in place at a single commit (transaction/transaction.h), and the run is
// kept in the history of each folder it changed (transaction/run_history.h),
// within the configured limits. The caller holds the folders' locks.
#include <functional>

namespace kovra {

class Program;
class Transaction;

// Runs `work` under a transaction and commits it. When `work` raises, every
// change is undone (what cannot be is reported as a warning) and the error
// goes on. A failure after the commit point is finished as recovery would
// (transaction/transaction.h); only when that fails too does the error go
// on. With `keepHistory` the run is kept in the history, the user is told
// how to take it back, and the oldest records beyond the limits are dropped
// with a note. A run in place whose record could not be kept is a warning
// that it cannot be undone, counted as skipped work (exit code 2).
void RunAsOneUnit(Program& program, bool keepHistory, const std::function<void()>& work);

// After a commit: its notes as notes, and what it left to the next run
// (a history record, a journal to remove) as warnings that count as skipped
// work, so that the run ends with 2.
void ReportCommitted(Program& program, const Transaction& transaction);

}  // namespace kovra
