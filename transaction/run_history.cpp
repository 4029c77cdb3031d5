/*
 * Keeps a folder's undo history under "~kovra-history". A record is filled as "<n>.new" by
 * PutInHistoryRecord and then KeepAsHistory, which moves in the set-aside old versions and the
 * journal, and it is renamed to "<n>" once whole. A dropped record is renamed to "<n>.drop" before
 * its files are deleted. Every state lives on the disk, so FinishHistory can complete or remove
 * either leftover after a run is cut short. The "last-run" counter and the count of half-made
 * folders keep any number from being given twice.
 */
#include "transaction/run_history.h"

#include <algorithm>

#include "platform/delete_tree.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/stop_point.h"
#include "transaction/journal_recovery.h"

namespace kovra {
namespace {

// ".new" marks both a record being set up and the counter file being replaced; ".drop" marks a
// record being removed.
constexpr const char* kSetUpSuffix = ".new";
constexpr const char* kDropSuffix = ".drop";
// The highest run number ever given in the folder, once a record was dropped:
// numbers are never given twice, so that one names one run for good.
constexpr const char* kLastRunName = "last-run";

std::string HistoryPath(const std::string& folder) { return folder + kHistoryFolder + kPathDelimiter; }

std::string RecordPath(const std::string& folder, const std::string& record) {
  return HistoryPath(folder) + record + kPathDelimiter;
}

// The first Kept record of the committed part; null means the run keeps no history, and
// KeepAsHistory then does nothing.
const JournalRecord* FindKept(const ParsedJournal& journal) {
  for (const JournalRecord& record : journal.Committed) {
    if (record.Kind == JournalKind::Kept) return &record;
  }
  return nullptr;
}

void RemoveFolder(const std::string& path) {
  DeleteTree(path, {});
  StopPoint();
}

// Record folders by their number, whatever their state.
std::vector<std::pair<uint64_t, std::string>> RecordFolders(const std::string& folder, const std::string& suffix) {
  // With suffix "" every name passes the suffix test and IsRecordNumber alone decides. Sorting on
  // the numeric first member puts "10" after "9", which text order would not.
  std::vector<std::pair<uint64_t, std::string>> found;
  for (const std::string& name : ListFolders(HistoryPath(folder), "*")) {
    if (!name.ends_with(suffix)) continue;
    const std::string number = name.substr(0, name.size() - suffix.size());
    if (IsRecordNumber(number)) found.emplace_back(std::stoull(number), name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

uint64_t FolderBytes(const std::string& path) {
  uint64_t bytes = 0;
  for (const std::string& name : ListFiles(path, "*")) bytes += FileLength(path + name);
  return bytes;
}

// A history that never dropped a record has no counter to keep.
void RemoveHistoryIfEmpty(const std::string& folder) {
  const std::string history = HistoryPath(folder);
  // Removed only when it holds neither folders nor files, so once "last-run" is written the
  // history folder stays.
  if (DirectoryExists(history) && ListFolders(history, "*").empty() && ListFiles(history, "*").empty()) {
    RemoveEmptyDirectory(history);
  }
}

// Rounds up to whole mebibytes: 1 byte gives "1 MB", 1048576 gives "1 MB", 1048577 gives "2 MB".
std::string Megabytes(uint64_t bytes) { return std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20) + " MB"; }

}  // namespace

std::string HistoryFileName(const std::string& record, const std::string& name) {
  return std::string(kHistoryFolder) + "/" + record + "/" + name;
}

bool IsHistoryFileName(const std::string& name) {
  const std::string prefix = std::string(kHistoryFolder) + "/";
  if (!name.starts_with(prefix)) return false;
  // The record number runs up to the first slash after the prefix; the whole rest is checked as
  // one plain name.
  const size_t slash = name.find('/', prefix.size());
  if (slash == std::string::npos) return false;
  return IsRecordNumber(name.substr(prefix.size(), slash - prefix.size())) && IsPlainFileName(name.substr(slash + 1));
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  std::string path = folder + name;
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(folder.size()), path.end(), '/', kPathDelimiter);
  return path;
}

namespace {

uint64_t LastRunGiven(const std::string& folder) {
  const std::string path = HistoryPath(folder) + kLastRunName;
  // A missing counter means no record was ever dropped, so 0. A file that is not wholly a record
  // number raises.
  if (!FileExists(path)) return 0;
  FileStream file(path, OpenMode::Read, Share::DenyNone);
  const std::vector<uint8_t> bytes = file.ReadToEnd();
  const std::string text(bytes.begin(), bytes.end());
  if (!IsRecordNumber(text)) {
    throw Error("The run counter " + path + " is damaged; put in it the highest run number that " + folder +
                " ever had (a number)");
  }
  return std::stoull(text);
}

// Raises the counter to `number`; the file is replaced whole.
void KeepLastRunGiven(const std::string& folder, uint64_t number) {
  // Never lowers the counter: an equal or higher stored number leaves the file untouched.
  if (LastRunGiven(folder) >= number) return;
  const std::string path = HistoryPath(folder) + kLastRunName;
  const std::string text = std::to_string(number);
  try {
    {
      // Written under ".new", flushed, and then renamed over the counter, so the counter is
      // replaced by a rename and not rewritten in place.
      FileStream file(path + kSetUpSuffix, OpenMode::CreateTruncate, Share::DenyNone);
      file.Write(text.data(), text.size());
      file.Flush();
    }
    RenameReplace(path + kSetUpSuffix, path);
  } catch (const Error&) {
    // Removing the leftover ".new" is best effort; a failure there is swallowed so that the
    // original error is the one rethrown.
    try {
      if (FileExists(path + kSetUpSuffix)) DeleteFile(path + kSetUpSuffix);
    } catch (const Error&) {
      // Only a leftover; the error that matters goes on.
    }
    throw;
  }
  SyncDirectory(HistoryPath(folder));
  StopPoint();
}

}  // namespace

uint64_t NextHistoryNumber(const std::string& folder) {
  uint64_t highest = LastRunGiven(folder);
  // Half-set-up and half-dropped folders count too, so their numbers stay taken: counter 5 with
  // "6" and "7.new" present gives 8.
  for (const char* suffix : {"", kSetUpSuffix, kDropSuffix}) {
    for (const auto& [number, name] : RecordFolders(folder, suffix)) highest = std::max(highest, number);
  }
  return highest + 1;
}

uint64_t NextRunNumber(const std::vector<std::string>& folders) {
  uint64_t next = 1;
  // The maximum over all folders is free in each one; an empty list gives 1.
  for (const std::string& folder : folders) next = std::max(next, NextHistoryNumber(folder));
  return next;
}

void PutInHistoryRecord(const std::string& folder, const std::string& record, const std::string& name,
                        std::span<const uint8_t> bytes) {
  // The set-up folder is created on first use; the file is flushed and its folder synced before
  // returning.
  const std::string setUp = HistoryPath(folder) + record + kSetUpSuffix + kPathDelimiter;
  CreateDirectories(setUp);
  {
    FileStream file(setUp + name, OpenMode::CreateTruncate, Share::DenyNone);
    file.Write(bytes.data(), bytes.size());
    file.Flush();
  }
  SyncDirectory(setUp);
  StopPoint();
}

void RemoveUnfinishedRecord(const std::string& folder, const std::string& record) {
  const std::string setUp = HistoryPath(folder) + record + kSetUpSuffix;
  if (DirectoryExists(setUp)) RemoveFolder(setUp);
  RemoveHistoryIfEmpty(folder);
}

void KeepAsHistory(const std::string& folder, const std::string& journalPath, const ParsedJournal& journal) {
  const JournalRecord* kept = FindKept(journal);
  if (!kept) return;
  const std::string history = HistoryPath(folder);
  const std::string finalPath = history + kept->Path;
  // A finished record folder means an earlier call got this far, so nothing is repeated.
  if (DirectoryExists(finalPath)) return;
  const std::string setUp = finalPath + kSetUpSuffix + kPathDelimiter;
  CreateDirectories(setUp);
  for (const JournalRecord& record : journal.Committed) {
    // Set-aside files no longer in the folder are skipped, which lets an attempt that was cut
    // short run again.
    if (record.Kind != JournalKind::SetAside || !FileExists(folder + record.Path)) continue;
    RenameReplace(folder + record.Path, setUp + record.Path);
    StopPoint();
  }
  // The journal goes last: a set-up record that holds it is whole.
  RenameReplace(journalPath, setUp + kHistoryJournalName);
  StopPoint();
  // The old versions are the only copy of what the run replaced: their new
  // names reach the disk before the record is declared whole.
  SyncDirectory(setUp);
  SyncDirectory(folder);
  // Only now does the record take its plain number, the name that RecordFolders(folder, "") and
  // every reader look for.
  RenameFolder(finalPath + kSetUpSuffix, finalPath);
  SyncDirectory(history);
  StopPoint();
}

void DropHistoryRecord(const std::string& folder, const std::string& record) {
  const std::string history = HistoryPath(folder);
  const std::string dropPath = history + record + kDropSuffix;
  if (DirectoryExists(history + record)) {
    // The counter first: once the record is gone, it alone keeps its number taken.
    KeepLastRunGiven(folder, std::stoull(record));
    // Renamed before deletion, so a removal cut short leaves a ".drop" folder that FinishHistory,
    // or the next line on a later call, removes.
    RenameFolder(history + record, dropPath);
    SyncDirectory(history);
    StopPoint();
  }
  // Also finishes a drop started earlier whose record was already renamed.
  if (DirectoryExists(dropPath)) RemoveFolder(dropPath);
  RemoveHistoryIfEmpty(folder);
}

bool HistoryNeedsFinishing(const std::string& folder) {
  return !RecordFolders(folder, kSetUpSuffix).empty() || !RecordFolders(folder, kDropSuffix).empty();
}

std::vector<std::string> FinishHistory(const std::string& folder, bool dropUnplaceable) {
  std::vector<std::string> lines;
  const std::string history = HistoryPath(folder);
  for (const auto& [number, name] : RecordFolders(folder, kSetUpSuffix)) {
    const std::string record = std::to_string(number);
    const std::string setUp = history + name;
    // A ".new" folder that holds its journal is whole and gets its number, unless a "<n>" folder
    // already stands; any other ".new" is removed as unfinished.
    if (FileExists(setUp + kPathDelimiter + kHistoryJournalName) && !DirectoryExists(history + record)) {
      try {
        RenameFolder(setUp, history + record);
      } catch (const Error& e) {
        // With `dropUnplaceable` false the rename error goes to the caller and the set-up folder
        // is kept.
        if (!dropUnplaceable) throw;
        // The run's changes are in place; only its way back cannot be kept.
        RemoveFolder(setUp);
        lines.push_back("History record " + record + " could not be made whole (" + e.what() +
                        "): that run can no longer be undone");
        continue;
      }
      SyncDirectory(history);
      lines.push_back("Kept history record " + record + " of a run that was cut short as it ended");
    } else {
      RemoveFolder(setUp);
      lines.push_back("Removed the unfinished history record " + record);
    }
  }
  // Records being dropped are only removed here; their numbers stay taken through the counter
  // written before the rename.
  for (const auto& [number, name] : RecordFolders(folder, kDropSuffix)) {
    RemoveFolder(history + name);
    lines.push_back("Finished dropping history record " + std::to_string(number));
  }
  return lines;
}

std::string HistoryJournalPath(const std::string& folder, const std::string& record) {
  return RecordPath(folder, record) + kHistoryJournalName;
}

ParsedJournal ReadHistoryJournal(const std::string& folder, const std::string& record, SavedPayloads payloads) {
  try {
    // Any read error is rethrown naming the record, with the command that clears the history.
    return ReadJournal(HistoryJournalPath(folder, record), payloads);
  } catch (const Error& e) {
    throw Error("History record " + record + " of " + folder + " cannot be read: " + e.what() +
                ". kovra -history " + folder + " -clear drops the history; the folder itself is not changed by that");
  }
}

std::vector<uint8_t> EncodeRunFolders(const std::vector<std::string>& folders) {
  std::string text;
  // Each folder is followed by a newline: {"a/", "b/"} gives "a/\nb/\n".
  for (const std::string& folder : folders) text += folder + "\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::optional<std::vector<std::string>> ReadRunFolders(const std::string& folder, const std::string& record) {
  const std::string path = PathInFolder(folder, HistoryFileName(record, kRunFoldersName));
  if (!FileExists(path)) return std::nullopt;
  FileStream file(path, OpenMode::Read, Share::DenyNone);
  const std::vector<uint8_t> bytes = file.ReadToEnd();
  std::vector<std::string> folders;
  std::string line;
  // Lines are split at '\n'; empty lines are skipped, and a last line without a newline is still
  // taken, so "a/\n\nb/" gives two folders.
  for (uint8_t byte : bytes) {
    if (byte != '\n') {
      line += static_cast<char>(byte);
    } else if (!line.empty()) {
      folders.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) folders.push_back(line);
  return folders;
}

bool CommittedOverSeveralFolders(const ParsedJournal& journal) {
  for (const JournalRecord& item : journal.Committed) {
    // A Commit record with a Target names a commit decision file, which only a run over several
    // folders has.
    if (item.Kind == JournalKind::Commit && !item.Target.empty()) return true;
  }
  return false;
}

HistoryEntry ReadHistoryEntry(const std::string& folder, const std::string& record) {
  return DescribeHistoryRecord(folder, record, ReadHistoryJournal(folder, record, SavedPayloads::Placed));
}

HistoryEntry DescribeHistoryRecord(const std::string& folder, const std::string& record, const ParsedJournal& journal) {
  HistoryEntry entry;
  entry.Record = record;
  // Set-aside files are gathered first because an Install is classified by them. An installed
  // target that was set aside replaced a file (Changed); otherwise it is new (Created). A
  // set-aside file not in Changed ends in Removed. For "a" and "c" set aside and "a" and "b"
  // installed: Changed a, Created b, Removed c.
  std::vector<std::string> setAside;
  for (const JournalRecord& item : journal.Committed) {
    if (item.Kind == JournalKind::SetAside) setAside.push_back(item.Target);
  }
  // Adds a name only once, keeping the order in which names were first seen.
  auto add = [](std::vector<std::string>& list, const std::string& file) {
    if (std::find(list.begin(), list.end(), file) == list.end()) list.push_back(file);
  };
  for (const JournalRecord& item : journal.Committed) {
    switch (item.Kind) {
      case JournalKind::Kept:
        entry.WhatRan = item.Target;
        entry.When.assign(item.Bytes.begin(), item.Bytes.end());
        break;
      // An OldLength record names its file in Path, an Install names it in Target.
      case JournalKind::OldLength: add(entry.Changed, item.Path); break;
      case JournalKind::Install:
        if (std::find(setAside.begin(), setAside.end(), item.Target) != setAside.end()) {
          add(entry.Changed, item.Target);
        } else {
          add(entry.Created, item.Target);
        }
        break;
      case JournalKind::Immediate: entry.Immediate.push_back(item.Target); break;
      default: break;
    }
  }
  // Set aside and nothing put in its place: removed.
  for (const std::string& file : setAside) {
    if (std::find(entry.Changed.begin(), entry.Changed.end(), file) == entry.Changed.end()) add(entry.Removed, file);
  }
  entry.Bytes = FolderBytes(RecordPath(folder, record));
  return entry;
}

std::vector<std::string> HistoryRecords(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& [number, name] : RecordFolders(folder, "")) names.push_back(name);
  return names;
}

std::optional<std::string> LatestHistoryRecord(const std::string& folder) {
  const std::vector<std::pair<uint64_t, std::string>> records = RecordFolders(folder, "");
  if (records.empty()) return std::nullopt;
  // Records are sorted ascending, so the last one has the highest number.
  return records.back().second;
}

std::vector<HistoryEntry> ReadHistory(const std::string& folder) {
  std::vector<HistoryEntry> entries;
  const std::vector<std::pair<uint64_t, std::string>> records = RecordFolders(folder, "");
  // Walked backwards to list the newest first; one unreadable journal raises for the whole list.
  for (auto it = records.rbegin(); it != records.rend(); ++it) entries.push_back(ReadHistoryEntry(folder, it->second));
  return entries;
}

std::vector<std::string> TrimHistory(const std::string& folder, const HistoryLimits& limits) {
  std::vector<std::string> lines;
  uint64_t kept = 0;
  uint64_t bytes = 0;
  std::vector<std::pair<uint64_t, std::string>> records = RecordFolders(folder, "");
  // Newest first; only the records dropped are read, for the note.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const std::string& record = it->second;
    const uint64_t size = FolderBytes(RecordPath(folder, record));
    std::string why;
    // A record is kept while fewer than Runs are kept and its size fits beside the kept ones.
    // Dropped records add nothing, so an older, smaller record can still be kept. With Bytes at
    // 100 MB and records of 60, 50 and 30 MB, newest first: 60 kept, 50 dropped (110 > 100), 30
    // kept (90).
    if (kept >= limits.Runs) {
      why = "the history keeps the last " + std::to_string(limits.Runs) + " runs";
    } else if (bytes + size > limits.Bytes) {
      why = "the history keeps at most " + Megabytes(limits.Bytes) + " (this record holds " + Megabytes(size) + ")";
    }
    if (why.empty()) {
      ++kept;
      bytes += size;
      continue;
    }
    std::string run;
    try {
      // The journal is read only to describe the dropped run; when it cannot be read, the record
      // is dropped all the same.
      const ParsedJournal journal = ReadHistoryJournal(folder, record, SavedPayloads::Placed);
      if (const JournalRecord* kept = FindKept(journal)) {
        run = " (" + std::string(kept->Bytes.begin(), kept->Bytes.end()) + ", " + kept->Target + ")";
      }
    } catch (const Error&) {
      run = " (its journal cannot be read)";
    }
    DropHistoryRecord(folder, record);
    lines.push_back("Dropped history record " + record + " of " + folder + run + ": " + why +
                    "; that run can no longer be undone");
  }
  return lines;
}

size_t HistoryRecordCount(const std::string& folder) { return RecordFolders(folder, "").size(); }

size_t ClearHistory(const std::string& folder, std::string& unfinished) {
  const std::string history = HistoryPath(folder);
  const std::vector<std::pair<uint64_t, std::string>> records = RecordFolders(folder, "");
  std::vector<std::string> renamed;
  // The counter first: once the records are gone, it alone keeps their numbers taken.
  uint64_t highest = 0;
  for (const auto& [number, name] : records) highest = std::max(highest, number);
  // Zero means there are no records, and the counter is left as it is.
  if (highest > 0) KeepLastRunGiven(folder, highest);
  try {
    for (const auto& [number, name] : records) {
      RenameFolder(history + name, history + name + kDropSuffix);
      renamed.push_back(name);
      StopPoint();
    }
    SyncDirectory(history);
  } catch (...) {
    for (const std::string& name : renamed) {
      try {
        RenameFolder(history + name + kDropSuffix, history + name);
      } catch (const Error&) {
        // Left under its drop name: the next run finishes dropping it.
      }
    }
    SyncDirectory(history);
    throw;
  }
  // From here the drop has happened: a failing removal is only reported in `unfinished`, never
  // raised.
  try {
    for (const std::string& name : renamed) RemoveFolder(history + name + kDropSuffix);
    RemoveHistoryIfEmpty(folder);
  } catch (const Error& e) {
    unfinished = std::string("Removing the files of the dropped runs failed: ") + e.what() +
                 "; the next run in " + folder + " removes the rest";
  }
  return renamed.size();
}

}  // namespace kovra
