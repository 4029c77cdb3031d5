/*
 * Rewrites a whole file through ReplaceFile, with two hooks into the current transaction.
 * NoteInJournal is passed to ReplaceFile and CreateTempFileBeside, so each temporary file is noted
 * in the journal. Commit hands the final rename to the transaction with AddRename instead of
 * renaming at once. Without a current transaction every path behaves as the plain form, and a
 * symbolic-link target is refused only when a transaction is current.
 */
#include "transaction/journaled_replace.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/filesystem.h"
#include "transaction/transaction.h"

namespace kovra {

namespace {

void NoteInJournal(const std::string& path) {
  if (Transaction* transaction = CurrentTransaction()) transaction->NoteTempFile(path);
}

// False when `b` is missing or the sizes differ; otherwise both files are read in 1 MiB blocks and
// compared, so a 2.5 MiB pair takes reads of 1, 1 and 0.5 MiB.
bool SameBytes(const std::string& a, const std::string& b) {
  if (!FileExists(b)) return false;
  FileStream first(a, OpenMode::Read, Share::DenyNone), second(b, OpenMode::Read, Share::DenyNone);
  if (first.Size() != second.Size()) return false;
  constexpr size_t kBlock = size_t{1} << 20;
  std::vector<uint8_t> x(kBlock), y(kBlock);
  for (uint64_t left = first.Size(); left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kBlock));
    first.ReadExact(x.data(), n);
    second.ReadExact(y.data(), n);
    if (std::memcmp(x.data(), y.data(), n) != 0) return false;
    left -= n;
  }
  return true;
}

// The target, once it is known not to be a link a run would write through.
const std::string& CheckedTarget(const std::string& target) {
  if (CurrentTransaction()) RefuseLinkedTarget(target);
  return target;
}

}  // namespace

void RefuseLinkedTarget(const std::string& path) {
  if (const std::optional<std::string> target = LinkTargetOf(path)) {
    throw Error("Cannot change " + path + ": it is a symbolic link to " + *target +
                "; kovra writes no file through a link (name the file it leads to instead)");
  }
}

// CheckedTarget runs in the member initializer, so a linked target is refused before ReplaceFile
// makes any temporary file.
JournaledReplaceFile::JournaledReplaceFile(const std::string& target) : file_(CheckedTarget(target), NoteInJournal) {}

bool JournaledReplaceFile::Commit() {
  file_.Finish();
  // The file stays as it is, with its owner, mode and times; the temporary
  // file goes when `file_` ends.
  if (SameBytes(file_.TempPath(), file_.Target())) return false;
  Transaction* transaction = CurrentTransaction();
  if (!transaction) {
    file_.Commit();
    return true;
  }
  transaction->AddRename(file_.TempPath(), file_.Target());
  // The rename now belongs to the transaction; Release keeps `file_` from removing the temporary
  // file when it ends.
  file_.Release();
  return true;
}

std::unique_ptr<FileStream> CreateJournaledTempFileBeside(const std::string& near, const std::string& stem,
                                                          std::string& pathOut) {
  return CreateTempFileBeside(near, stem, pathOut, NoteInJournal);
}

}  // namespace kovra
