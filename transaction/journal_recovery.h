#pragma once
// Completing or undoing the runs whose journals were left behind
// (transaction/transaction.h). Recovery only changes files inside the
// journal's own folder: a journal names files by their names there, and only
// files whose names start with "~" are ever removed. The one thing read from
// elsewhere is the commit decision file of a run over several folders.
#include <string>
#include <vector>

#include "platform/file_stream.h"
#include "transaction/journal_format.h"

namespace kovra {

// Journals are "~kovra-journal-<n>" in the folder they protect; while one is
// being set up it is "~kovra-journal-<n>.new". The commit decision of a run
// over several folders is "~kovra-commit-<n>" in the first of them. The old
// versions a run moved aside are "~kovra-old-<n>-<name>".
inline constexpr const char* kJournalStem = "~kovra-journal-";
inline constexpr const char* kJournalSetupSuffix = ".new";
inline constexpr const char* kCommitStem = "~kovra-commit-";
inline constexpr const char* kSetAsideStem = "~kovra-old-";

// True when `folder` holds a journal that no running process holds, a
// history record left half made or dropped, or a spent commit decision file:
// a run was cut short there and its folder must be recovered before use.
bool HasInterruptedRuns(const std::string& folder);

// Completes (committed) or undoes (not committed) every journal in `folder`
// that no running process holds, and removes the journals. Returns what was
// done, one line each, for the log. Every journal is read and checked before
// anything is changed: one that cannot be understood raises Error naming
// it, and no file is changed then. A committed run whose files to put in
// place are missing or not what it wrote is refused the same way, with the
// advice to run -fix on the folder. Raises Error when a file cannot be
// restored or renamed; running it again goes on from there. A committed run
// kept in the history whose record cannot be made is not kept: its old
// versions and journal are removed, with a line saying it can no longer be
// undone. Nothing recovery made or moved is left behind: temporary files,
// old versions, journals, spent commit decision files (also one in another
// folder that a completed journal names).
std::vector<std::string> RecoverInterruptedRuns(const std::string& folder);

// For the repair (-fix): like RecoverInterruptedRuns, but a committed run
// whose files cannot all be verified is finished as far as it can be: every
// verified file is put in place, an old version set aside comes back where
// no new one exists, and the journal is dropped. Returns each step, for the
// log. Still raises for a journal that cannot be read at all.
std::vector<std::string> RepairInterruptedRuns(const std::string& folder);

// For the run that committed the journal at `path` in `folder` and then
// failed to finish: completes its work as recovery would (each file to put
// in place verified first, then the renames still missing, the cuts and
// drops, its temporary files removed). Raises Error when that fails.
ParsedJournal CompleteCommittedWork(const std::string& folder, const std::string& path);
// Then ends the journal: it and the old versions go into the history (a
// kept run) or are removed. Raises Error when that fails; the next
// recovery finishes it.
void EndCommittedJournal(const std::string& folder, const std::string& path, const ParsedJournal& journal);
// Removes the commit decision file `path` when every journal it names is gone.
void RemoveDecisionFileIfSpent(const std::string& path);

// The steps of recovery, for the transaction's own undo. `folder` ends with
// a delimiter ("" = the current folder).
// Puts back every saved range and length of the committed part, last first
// (of the file `onlyName` alone when it is not empty); returns how many
// ranges were put back.
// `through`, when given, is the file `onlyName` already open for writing.
size_t RestoreSavedBytes(const std::string& folder, const ParsedJournal& journal, const std::string& onlyName = "",
                         FileStream* through = nullptr);
// Moves every old version the journal set aside back under its name, last
// first; returns how many.
size_t PutBackSetAside(const std::string& folder, const ParsedJournal& journal);
// Removes the temporary files the journal names that exist; returns how many.
size_t RemoveTempFiles(const std::string& folder, const ParsedJournal& journal);
// True when the run keeps its history (transaction/run_history.h).
bool IsKept(const ParsedJournal& journal);
// The steps a committed run takes after its renames: files cut to their
// old length, history records dropped. Each can be taken again.
void FinishCommittedSteps(const std::string& folder, const ParsedJournal& journal);
// Reads and checks a journal file (ParseJournal with its path as the name).
// Placed reads it a record at a time, shared, and holds no saved bytes.
ParsedJournal ReadJournal(const std::string& path, SavedPayloads payloads = SavedPayloads::Held);
// CRC-32 and length of a whole file. Raises Error when it cannot be read.
struct FileCheck {
  uint64_t Length = 0;
  uint32_t Crc = 0;
};
FileCheck CheckFile(const std::string& path);
// CRC-32 of `length` bytes of `file` from `offset`. Raises Error when they
// cannot all be read.
uint32_t CrcOfRange(FileStream& file, uint64_t offset, uint64_t length);

}  // namespace kovra
