#pragma once
// One run's changes to the files of a game folder, made all or nothing.
//
// While a Transaction is current (TransactionScope), the writers of this
// program change no file that a user keeps until Commit:
// - a byte range overwritten in place is first saved (SaveBeforeOverwrite)
//   into a journal beside the file, which reaches the disk before the write;
// - a file rewritten as a whole is prepared as a temporary file beside its
//   target (NoteTempFile when it is made, AddRename when it is complete).
// Commit checks and records every file to put in place, moves each target's
// old version aside, writes the commit decision, makes the renames, then
// removes the journals, or keeps them with the old versions as the folders'
// history (KeepHistory). A run that ends before the commit decision reached
// the disk is undone by the next run (transaction/journal_recovery.h); one
// that ends after it is completed. Each folder keeps its own journal; a run
// over several folders has one commit decision for all of them.
//
// The journal format is in transaction/journal_format.h, the whole scheme in
// docs/journal.md.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_stream.h"
#include "transaction/journal_recovery.h"

namespace kovra {

struct ByteRange {
  uint64_t Offset = 0;
  uint64_t Length = 0;
};

class Transaction {
 public:
  Transaction();
  // Without a successful Commit every change is undone (Abandon).
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Saves what `file` (open on `path`) holds in `ranges` - the part before
  // its end - and, the first time, its length; then forces the journal to
  // the disk. Call before overwriting any of those bytes. Nothing for a file
  // that is one of this transaction's temporary files. Raises Error when the
  // journal cannot be written; nothing was overwritten then.
  void SaveBeforeOverwrite(const std::string& path, FileStream& file, std::span<const ByteRange> ranges);
  // Records a temporary file just made, so that an interrupted run's
  // leftovers are removed. Raises Error when the journal cannot be written.
  void NoteTempFile(const std::string& path);
  // `temp` (beside `target`) will replace `target` at Commit. A second
  // rename to the same target replaces the first, whose temporary file is
  // removed. Raises Error when the journal cannot be written.
  void AddRename(const std::string& temp, const std::string& target);
  bool IsPendingTemp(const std::string& path) const;
  // Puts back the bytes and length saved for `path` now, through `file`
  // (open on it); for a file whose change failed midway. Raises Error when
  // that fails.
  void UndoOverwrites(const std::string& path, FileStream& file);

  // Makes every change: the temporary files reach the disk and are recorded
  // with their lengths and CRC-32s; each target's old version is recorded
  // with its length and CRC-32 and moved aside; then the commit decision;
  // then the renames, cuts and drops; the old versions and the journals go
  // into the history or are removed last. Raises Error before the commit
  // decision (Abandon, or the destructor, then undoes everything) when a
  // target is held by another process, cannot be moved aside (the message
  // names it), or a journal cannot be written. After the decision a step
  // that fails does not end the run: it goes on from its journals as
  // recovery would. Only when that fails too does it raise Error, naming
  // the folders, whose next run completes them. When the work is in place
  // and only the journals' ending failed (the history record could not be
  // made), Commit returns and Unfinished says so.
  void Commit();
  // Commit calls `check` with every folder the run keeps a journal in, just
  // before it writes the commit decision; an Error it raises ends the run
  // there, as a target that cannot be moved aside does.
  void CheckBeforeCommit(std::function<void(const std::vector<std::string>&)> check) {
    checkBeforeCommit_ = std::move(check);
  }
  bool Committed() const { return committed_; }
  // After Commit: one line per folder where the run's changes are in place
  // but its history record could not be kept (the run cannot be undone
  // there) or its journal could not be removed; the next run there
  // finishes it. Empty when the run ended whole.
  const std::vector<std::string>& Unfinished() const { return unfinished_; }
  // After Commit: what went wrong after the commit point and was made good,
  // one line each, for the log.
  const std::vector<std::string>& Notes() const { return notes_; }
  // The folders (each with a final delimiter) the committed run changed and
  // kept in their history.
  const std::vector<std::string>& ChangedFolders() const { return changedFolders_; }
  // Keeps this run's undo information in the history of every folder it
  // changes (transaction/run_history.h), as "what ran" with the immediate
  // commands it ran. Call before Commit. Without it nothing is kept.
  void KeepHistory(std::string whatRan, std::vector<std::string> immediateCommands);
  // When the run is kept: `bytes` become the file `name` of its history
  // record in `folder` (which ends with a delimiter), written before the
  // commit. Nothing for a folder the run does not change.
  void KeepInHistoryRecord(const std::string& folder, std::string name, std::vector<uint8_t> bytes);
  // The operations of an undo (transaction/undo_run.h), each taking effect
  // at the commit, or never:
  // - `target`'s version kept as `nameInRecord` in history record `record`
  //   of its folder is put back in its place (`checked`: its length and
  //   CRC-32, when the undo has just read them);
  void RestoreFromHistory(const std::string& target, const std::string& record, const std::string& nameInRecord,
                          std::optional<FileCheck> checked = std::nullopt);
  // - `target` is removed;
  void RemoveAtCommit(const std::string& target);
  // - `path` is cut to `length` bytes (what was cut is kept until then);
  void CutAfterCommit(const std::string& path, uint64_t length);
  // - history record `record` of `folder` is dropped.
  void DropHistoryAfterCommit(const std::string& folder, const std::string& record);
  // Undoes every change now unless the commit point was passed (then the
  // next run completes it); returns what could not be undone, one line
  // each. The destructor does the same. Never raises.
  std::vector<std::string> Abandon() noexcept;

 private:
  struct Journal;
  Journal& JournalFor(const std::string& path);
  // The steps of Commit.
  void RecordInstalls();
  void MoveTargetsAside();
  void WriteCommitDecision();
  void RecordHistory(const std::string& folder, Journal& journal);
  void PutFilesInPlace();
  void EndJournals();
  void FinishAsRecovery(const std::string& firstFailure);

  std::string JournalKey(const std::string& folder) const;

  std::map<std::string, std::unique_ptr<Journal>> journals_;  // by folder, as first named
  std::function<void(const std::vector<std::string>&)> checkBeforeCommit_;
  std::string decisionPath_;  // the commit decision file of a run over several folders
  std::vector<std::string> changedFolders_;
  bool keepHistory_ = false;
  std::string whatRan_;
  std::string runNumber_;  // of the history records, once given
  std::vector<std::string> immediateCommands_;
  bool committed_ = false;
  std::vector<std::string> unfinished_;
  std::vector<std::string> notes_;
};

// The transaction the writers report to, or null.
Transaction* CurrentTransaction();

// Makes `transaction` current for its lifetime (one per thread of changes;
// the engine writes from its main thread only).
class TransactionScope {
 public:
  explicit TransactionScope(Transaction& transaction);
  ~TransactionScope();
  TransactionScope(const TransactionScope&) = delete;
  TransactionScope& operator=(const TransactionScope&) = delete;

 private:
  Transaction* previous_;
};

}  // namespace kovra
