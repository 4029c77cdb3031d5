#pragma once
// Taking back the latest run kept in a folder's history
// (transaction/run_history.h). The undo is itself a run: its changes go
// through a Transaction, so that one cut short is undone or completed by the
// next run like any other, and its commit drops the history record.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "transaction/journal_recovery.h"
#include "transaction/run_history.h"
#include "transaction/transaction.h"

namespace kovra {

// What an undo of the latest run of a folder would do, checked.
struct UndoPlan {
  std::string Folder;  // with a final delimiter
  HistoryEntry Entry;  // the record undone
  ParsedJournal Journal;
  std::vector<std::string> InPlace;  // files whose overwritten bytes and length go back
  std::vector<std::string> PutBack;  // files whose old version comes back whole from the record
  std::vector<std::string> Removed;  // files the run created
  std::vector<std::pair<std::string, uint64_t>> Cuts;  // files the run lengthened, with their old length
  // By name in the record: each old version as checked against what was
  // recorded when it was set aside.
  std::vector<std::pair<std::string, FileCheck>> OldVersions;
  // The record was written before old versions were recorded with their
  // length and CRC-32 (journal version 2): they come back unchecked.
  bool OldVersionsUnchecked = false;
};

// Checks that every file the latest run of `folder` (ending with a
// delimiter) touched is still as that run left it, and that every old
// version its record holds is whole (the length and CRC-32 recorded when it
// was set aside). Changes nothing. Raises Error when there is no record,
// when a file has changed since or an old version is damaged (naming it,
// with what to do next), or when the record is incomplete.
UndoPlan PlanUndo(const std::string& folder);

// Prepares `transaction` to carry `plan` out: the bytes the run overwrote go
// back now (saved in the transaction's journal first); the old versions it
// replaced come back, the files it created go, the files it lengthened are
// cut, and its record is dropped at the commit.
void ApplyUndo(const UndoPlan& plan, Transaction& transaction);

}  // namespace kovra
