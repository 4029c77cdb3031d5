#pragma once
// The history of a folder's runs: what each committed run needs to be taken
// back (transaction/undo_run.h). A run that keeps its history (a Kept
// record in its journal) does not drop its journal at the end: the journal,
// which holds the bytes the run overwrote and the old lengths, and the old
// versions of the files it replaced as a whole move into
// "~kovra-history/<n>" in the folder, by renames only. Record numbers grow
// by one per run and are never given twice; the newest is the highest.
//
// A record is set up as "<n>.new" and renamed to "<n>" once whole; one being
// dropped is first renamed to "<n>.drop". Either leftover of a cut-short run
// is finished or removed by the next run's recovery (FinishHistory).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "transaction/journal_format.h"

namespace kovra {

inline constexpr const char* kHistoryFolder = "~kovra-history";
inline constexpr const char* kHistoryJournalName = "journal";

// "~kovra-history/<record>/<name>": how a journal names a file of the
// history, relative to its folder.
std::string HistoryFileName(const std::string& record, const std::string& name);
// A name from a journal (a plain name or HistoryFileName) as a path in
// `folder` (which ends with a delimiter).
std::string PathInFolder(const std::string& folder, const std::string& name);
// True for HistoryFileName(record, name) with plain names.
bool IsHistoryFileName(const std::string& name);

// The number the next record of `folder` gets: one more than any record it
// holds and than the counter "last-run", which keeps the highest number of a
// record ever dropped. A number is never given twice, so it names one run
// for good (-owners, the entry records).
uint64_t NextHistoryNumber(const std::string& folder);
// The number of a run over `folders`: the same in each, free in every one.
uint64_t NextRunNumber(const std::vector<std::string>& folders);

// The record's "folders" file, kept by a run that changed several folders
// only: the full path of each of them (this one too, each ending with a
// delimiter), one a line. The run has the same number in each.
inline constexpr const char* kRunFoldersName = "folders";
std::vector<uint8_t> EncodeRunFolders(const std::vector<std::string>& folders);
// The folders record `record` of `folder` names; nothing when it keeps no
// such file (a run over one folder, or a record of an earlier version).
std::optional<std::vector<std::string>> ReadRunFolders(const std::string& folder, const std::string& record);
// True when the run committed over several folders (its commit record names
// a commit decision file): also known for records without "folders".
bool CommittedOverSeveralFolders(const ParsedJournal& journal);

// Before the commit of a run kept as record `record`: writes `name` into the
// record being set up ("<record>.new"), durably. KeepAsHistory then
// completes the record around it; a run that does not commit leaves a
// record without journal, which RemoveUnfinishedRecord or the next run's
// FinishHistory removes.
void PutInHistoryRecord(const std::string& folder, const std::string& record, const std::string& name,
                        std::span<const uint8_t> bytes);
void RemoveUnfinishedRecord(const std::string& folder, const std::string& record);

// After the commit of `journal` (kept at `journalPath` in `folder`), which
// has a Kept record: moves the old versions it set aside and then the
// journal into the record, then puts the record in place. Can be run again
// after being cut short.
void KeepAsHistory(const std::string& folder, const std::string& journalPath, const ParsedJournal& journal);
// Drops record `record` of `folder`, if it is there.
void DropHistoryRecord(const std::string& folder, const std::string& record);
// True when a record was left half set up or half dropped.
bool HistoryNeedsFinishing(const std::string& folder);
// Puts in place each record set up whole; removes those that are not and
// the ones being dropped. Returns one line per record, for the log. A record
// set up whole that cannot be put in place is dropped with a line saying its
// run can no longer be undone; with `dropUnplaceable` false the error is
// raised instead, for a run that still has to say so itself.
std::vector<std::string> FinishHistory(const std::string& folder, bool dropUnplaceable = true);

struct HistoryEntry {
  std::string Record;  // its number, as text
  std::string When;    // local date and time of the run
  std::string WhatRan;
  std::vector<std::string> Changed;    // files changed in place or replaced
  std::vector<std::string> Created;    // files the run created
  std::vector<std::string> Removed;    // files the run removed (an uninstall, taking out a file a run created)
  std::vector<std::string> Immediate;  // immediate commands it ran
  uint64_t Bytes = 0;                  // what the record holds on the disk
};

// Every record of `folder`, newest first. Raises Error naming a record whose
// journal cannot be read.
std::vector<HistoryEntry> ReadHistory(const std::string& folder);
// One record, read the same way; or described from its journal, read already.
HistoryEntry ReadHistoryEntry(const std::string& folder, const std::string& record);
HistoryEntry DescribeHistoryRecord(const std::string& folder, const std::string& record, const ParsedJournal& journal);
// The records' numbers, oldest first.
std::vector<std::string> HistoryRecords(const std::string& folder);
// The newest record's number, if any.
std::optional<std::string> LatestHistoryRecord(const std::string& folder);
// The journal of record `record`, and its path. Placed holds no saved
// bytes: what only describes the run or plans needs no more.
ParsedJournal ReadHistoryJournal(const std::string& folder, const std::string& record,
                                 SavedPayloads payloads = SavedPayloads::Held);
std::string HistoryJournalPath(const std::string& folder, const std::string& record);

struct HistoryLimits {
  uint64_t Runs = UINT64_MAX;  // no limit but the bytes, unless configured
  uint64_t Bytes = uint64_t{2048} << 20;
};
// Drops the oldest records until both limits hold; one line per record
// dropped, saying why.
std::vector<std::string> TrimHistory(const std::string& folder, const HistoryLimits& limits);
// How many records `folder` holds (their journals are not read).
size_t HistoryRecordCount(const std::string& folder);
// Drops every record, all or none: each is first renamed to its drop name,
// and a rename that fails puts the others back and raises. Then their
// files are removed; when that fails, `unfinished` says so (the records are
// dropped all the same, and the next run removes the rest: see
// HistoryNeedsFinishing). Returns how many were dropped.
size_t ClearHistory(const std::string& folder, std::string& unfinished);

}  // namespace kovra
