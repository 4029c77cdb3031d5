#pragma once
// Rewriting a game file as a whole inside a run: the plain replacement of
// platform/replace_file.h, whose temporary file is named in the current
// transaction's journal before it exists and whose rename is handed to the
// transaction, so that it happens with the run's other changes. Without a
// current transaction it behaves exactly as the plain form.
#include <memory>
#include <string>

#include "platform/replace_file.h"

namespace kovra {

// Raises Error naming `path` and where it leads when `path` itself is a
// symbolic link: a run writes no file of a game through a link, which would
// change a file outside the folders it names (or, replaced by a rename,
// turn the link into a plain file). Links in the folders above are fine.
void RefuseLinkedTarget(const std::string& path);

class JournaledReplaceFile {
 public:
  // Raises Error as ReplaceFile does, or when the journal cannot be written;
  // under a transaction also as RefuseLinkedTarget does.
  explicit JournaledReplaceFile(const std::string& target);

  FileStream& Stream() { return file_.Stream(); }
  const std::string& TempPath() const { return file_.TempPath(); }
  // Completes the temporary file; renames it at once, or at the current
  // transaction's commit. A target that already holds the same bytes is
  // left alone (owner, mode and times too); false then. Raises Error and
  // keeps the old target when that fails.
  bool Commit();

 private:
  ReplaceFile file_;
};

// CreateTempFileBeside, with the file named in the current transaction's
// journal before it is made, so that a run cut short never leaves it behind.
std::unique_ptr<FileStream> CreateJournaledTempFileBeside(const std::string& near, const std::string& stem,
                                                          std::string& pathOut);

}  // namespace kovra
