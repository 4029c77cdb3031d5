#pragma once
// One run's changes to the files of a game folder, made all or nothing.
//
// While a Transaction is current (TransactionScope), the writers of this
// program change no file that a user keeps until Commit:
// - a byte range overwritten in place is first saved (SaveBeforeOverwrite)
//   into a journal beside the file, which reaches the disk before the write;
// - a file rewritten as a whole is prepared as a temporary file beside its
//   target (NoteTempFile when it is made, AddRename when it is complete).
// Commit writes a commit record, makes the renames, then removes the
// journal. A run that ends before the commit record reached the disk is
// undone by the next run (transaction/journal_recovery.h); one that ends after
// it is completed. Each folder keeps its own journal, so a run is all or
// nothing within every folder it changes.
//
// The journal format is in transaction/journal_format.h, the whole scheme in
// docs/journal.md.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/file_stream.h"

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

  // Makes every change: the temporary files reach the disk, then the commit
  // records, then the renames; the journals are removed last. Raises Error
  // before the commit records (the destructor then undoes everything) when
  // a target is held by another process or a journal cannot be written;
  // raises Error naming the folder after them, when a rename fails: the
  // journal stays, and the next run in that folder completes the renames.
  void Commit();
  bool Committed() const { return committed_; }
  // Undoes every change now unless the commit point was passed (then the
  // next run completes it); returns what could not be undone, one line
  // each. The destructor does the same. Never raises.
  std::vector<std::string> Abandon() noexcept;

 private:
  struct Journal;
  Journal& JournalFor(const std::string& path);

  std::map<std::string, std::unique_ptr<Journal>> journals_;  // by folder
  bool committed_ = false;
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
