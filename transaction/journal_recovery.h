#pragma once
// Completing or undoing the runs whose journals were left behind
// (transaction/transaction.h). Recovery only acts inside the journal's own
// folder: a journal names files by their names there, and only files whose
// names start with "~" are ever removed.
#include <string>
#include <vector>

#include "platform/file_stream.h"
#include "transaction/journal_format.h"

namespace kovra {

// Journals are "~kovra-journal-<n>" in the folder they protect; while one is
// being set up it is "~kovra-journal-<n>.new".
inline constexpr const char* kJournalStem = "~kovra-journal-";
inline constexpr const char* kJournalSetupSuffix = ".new";

// Completes (commit record present) or undoes (none) every journal in
// `folder` that no running process holds, and removes the journals. Returns
// what was done, one line each, for the log. Every journal is read and
// checked before anything is changed: one that cannot be understood raises
// Error naming it, and no file is changed then. Raises Error when a file
// cannot be restored or renamed; running it again goes on from there.
std::vector<std::string> RecoverInterruptedRuns(const std::string& folder);

// The steps of recovery, for the transaction's own undo. `folder` ends with
// a delimiter ("" = the current folder).
// Puts back every saved range and length of the committed part, last first
// (of the file `onlyName` alone when it is not empty); returns how many
// ranges were put back.
// `through`, when given, is the file `onlyName` already open for writing.
size_t RestoreSavedBytes(const std::string& folder, const ParsedJournal& journal, const std::string& onlyName = "",
                         FileStream* through = nullptr);
// Removes the temporary files the journal names that exist; returns how many.
size_t RemoveTempFiles(const std::string& folder, const ParsedJournal& journal);
// Reads and checks a journal file (ParseJournal with its path as the name).
ParsedJournal ReadJournal(const std::string& path);

}  // namespace kovra
