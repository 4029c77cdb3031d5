#pragma once
// Taking back the latest run kept in a folder's history
// (transaction/run_history.h). The undo is itself a run: its changes go
// through a Transaction, so that one cut short is undone or completed by the
// next run like any other, and its commit drops the history record.
#include <string>
#include <vector>

#include "transaction/run_history.h"
#include "transaction/transaction.h"

namespace kovra {

// Checks that every file the latest run of `folder` (ending with a
// delimiter) touched is still as that run left it, then prepares
// `transaction` to put the folder back as it was before the run: the bytes
// the run overwrote go back now (saved in the transaction's journal first);
// the old versions it replaced come back, the files it created go, the
// files it lengthened are cut, and its record is dropped at the commit.
// Returns the record undone. Raises Error before changing anything when
// there is no record, when a file has changed since (naming it), or when
// the record is incomplete.
HistoryEntry PrepareUndo(const std::string& folder, Transaction& transaction);

}  // namespace kovra
