#include "transaction/journaled_replace.h"

#include "transaction/transaction.h"

namespace kovra {

namespace {

void NoteInJournal(const std::string& path) {
  if (Transaction* transaction = CurrentTransaction()) transaction->NoteTempFile(path);
}

}  // namespace

JournaledReplaceFile::JournaledReplaceFile(const std::string& target) : file_(target, NoteInJournal) {}

void JournaledReplaceFile::Commit() {
  Transaction* transaction = CurrentTransaction();
  if (!transaction) {
    file_.Commit();
    return;
  }
  file_.Finish();
  transaction->AddRename(file_.TempPath(), file_.Target());
  file_.Release();
}

std::unique_ptr<FileStream> CreateJournaledTempFileBeside(const std::string& near, const std::string& stem,
                                                          std::string& pathOut) {
  return CreateTempFileBeside(near, stem, pathOut, NoteInJournal);
}

}  // namespace kovra
