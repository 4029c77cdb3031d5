#include "transaction/transaction.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/interruption.h"
#include "platform/filesystem.h"
#include "transaction/journal_format.h"
#include "transaction/journal_recovery.h"
#include "platform/native_path.h"
#include "platform/random.h"
#include "platform/stop_point.h"
#include "transaction/entry_owners.h"
#include "transaction/run_history.h"

namespace kovra {
namespace {

thread_local Transaction* current = nullptr;

// Saved bytes go into records of at most this size, so that no record
// needs a buffer as large as the range it protects.
constexpr uint64_t kSavedChunk = uint64_t{16} << 20;

struct SplitPath {
  std::string folder;  // full, with a final delimiter
  std::string name;
};

std::vector<uint8_t> ReadJournalBytes(FileStream& stream) {
  std::vector<uint8_t> bytes(static_cast<size_t>(stream.Size()));
  stream.Seek(0);
  stream.ReadExact(bytes.data(), bytes.size());
  return bytes;
}

SplitPath Split(const std::string& path) {
  std::string full = FullNativePath(path);
  return {ExtractFilePath(full), ExtractFileName(full)};
}

// A new file "<folder><stem><n>.new", held exclusively; `finalPath` is its
// name without ".new".
std::unique_ptr<FileStream> CreateSetupFile(const std::string& folder, const char* stem, std::string& finalPath) {
  for (int attempt = 0;; ++attempt) {
    finalPath = folder + stem + std::to_string(RandomU32());
    if (FileExists(finalPath) || FileExists(finalPath + kJournalSetupSuffix)) continue;
    try {
      return std::make_unique<FileStream>(finalPath + kJournalSetupSuffix, OpenMode::CreateNew, Share::Exclusive);
    } catch (const Error&) {
      if (attempt > 10) throw;
    }
  }
}

// Sorted, with overlapping and touching ranges joined.
std::vector<ByteRange> Joined(std::vector<ByteRange> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.Offset < b.Offset; });
  std::vector<ByteRange> out;
  for (const ByteRange& range : ranges) {
    if (range.Length == 0) continue;
    if (!out.empty() && range.Offset <= out.back().Offset + out.back().Length) {
      const uint64_t end = std::max(out.back().Offset + out.back().Length, range.Offset + range.Length);
      out.back().Length = end - out.back().Offset;
    } else {
      out.push_back(range);
    }
  }
  return out;
}

std::string DateTimeText() {
  const LocalDateTime now = Now();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  return text;
}

}  // namespace

struct Transaction::Journal {
  std::string folder;
  std::optional<FileIdentity> identity;  // of the folder
  std::string path;
  std::unique_ptr<FileStream> stream;
  uint64_t committedLength = kJournalHeaderSize;
  std::vector<std::string> lengthSaved;                     // names whose length is in the journal
  std::vector<std::pair<std::string, std::string>> renames;  // temp name, target name
  std::vector<std::string> temps;                            // every temp name noted
  std::vector<std::pair<std::string, std::string>> asides;   // aside name, target name
  std::map<std::string, uint64_t> oldLengths;                // by name, for the history
  std::map<std::string, std::vector<ByteRange>> savedRanges;  // by name, within the old length
  std::vector<std::pair<std::string, std::string>> restores;  // history file name, target name
  std::map<std::string, FileCheck> restoreChecks;            // by history file name, checked already
  std::vector<std::string> removals;                         // target names
  std::vector<std::pair<std::string, uint64_t>> cuts;        // name, length
  std::vector<std::string> drops;                            // history records
  std::string keptRecord;                                    // the history record this run becomes
  std::vector<std::pair<std::string, std::vector<uint8_t>>> recordFiles;  // name in the record, bytes
  size_t Installs() const { return renames.size() + restores.size(); }
  // False for a run that only made temporary files here (an index found
  // unchanged is not replaced): there is nothing to keep or take back.
  bool ChangesFiles() const {
    return !renames.empty() || !restores.empty() || !removals.empty() || !lengthSaved.empty() || !cuts.empty();
  }

  void Append(const JournalRecord& record) {
    std::vector<uint8_t> bytes = EncodeJournalRecord(record);
    stream->Seek(stream->Size());
    stream->Write(bytes.data(), bytes.size());
    StopPoint();
  }

  // Everything appended so far becomes binding: the records reach the disk
  // before the header that promises them.
  void MakeDurable() {
    stream->Flush();
    committedLength = stream->Size();
    std::vector<uint8_t> header = EncodeJournalHeader(committedLength);
    stream->Seek(0);
    stream->Write(header.data(), header.size());
    stream->Flush();
    StopPoint();
  }
};

Transaction::Transaction() = default;

Transaction::~Transaction() { Abandon(); }

// One journal per folder, however many paths name it: the key of the
// journal already kept in the folder `folder` names, else `folder`.
std::string Transaction::JournalKey(const std::string& folder) const {
  if (journals_.empty() || journals_.count(folder)) return folder;
  const std::optional<FileIdentity> identity = IdentityOf(folder);
  for (const auto& [key, journal] : journals_) {
    if (identity && journal->identity == identity) return key;
  }
  return folder;
}

Transaction::Journal& Transaction::JournalFor(const std::string& path) {
  SplitPath split = Split(path);
  split.folder = JournalKey(split.folder);
  auto found = journals_.find(split.folder);
  if (found != journals_.end()) return *found->second;

  const std::optional<FileIdentity> identity = IdentityOf(split.folder);
  // Set up under a name recovery ignores, then put in place with its header
  // whole: a journal under its own name can always be read.
  std::string finalPath;
  std::unique_ptr<FileStream> stream = CreateSetupFile(split.folder, kJournalStem, finalPath);
  try {
    std::vector<uint8_t> header = EncodeJournalHeader(kJournalHeaderSize);
    stream->Write(header.data(), header.size());
    stream->Flush();
    stream->RenameTo(finalPath);
  } catch (...) {
    stream.reset();
    DeleteFile(finalPath + kJournalSetupSuffix);
    throw;
  }
  auto journal = std::make_unique<Journal>();
  journal->folder = split.folder;
  journal->identity = identity;
  journal->path = finalPath;
  journal->stream = std::move(stream);
  Journal& added = *journals_.emplace(split.folder, std::move(journal)).first->second;
  // From here on Abandon removes it.
  SyncDirectory(split.folder);
  StopPoint();
  return added;
}

bool Transaction::IsPendingTemp(const std::string& path) const {
  SplitPath split = Split(path);
  auto found = journals_.find(JournalKey(split.folder));
  if (found == journals_.end()) return false;
  const auto& temps = found->second->temps;
  return std::find(temps.begin(), temps.end(), split.name) != temps.end();
}

void Transaction::SaveBeforeOverwrite(const std::string& path, FileStream& file, std::span<const ByteRange> ranges) {
  if (IsPendingTemp(path)) return;
  Journal& journal = JournalFor(path);
  const std::string name = Split(path).name;
  const uint64_t length = file.Size();
  if (std::find(journal.lengthSaved.begin(), journal.lengthSaved.end(), name) == journal.lengthSaved.end()) {
    journal.Append({JournalKind::OldLength, name, "", length, 0, {}});
    journal.lengthSaved.push_back(name);
    journal.oldLengths[name] = length;
  }
  for (const ByteRange& range : ranges) {
    uint64_t end = std::min(length, range.Offset + range.Length);
    if (end > range.Offset) journal.savedRanges[name].push_back({range.Offset, end - range.Offset});
    for (uint64_t at = range.Offset; at < end; at += kSavedChunk) {
      JournalRecord record{JournalKind::SavedBytes, name, "", at, 0, {}};
      record.Bytes.resize(static_cast<size_t>(std::min(kSavedChunk, end - at)));
      file.Seek(at);
      file.ReadExact(record.Bytes.data(), record.Bytes.size());
      journal.Append(record);
    }
  }
  journal.MakeDurable();
}

void Transaction::NoteTempFile(const std::string& path) {
  Journal& journal = JournalFor(path);
  const std::string name = Split(path).name;
  journal.Append({JournalKind::TempFile, name, "", 0, 0, {}});
  journal.temps.push_back(name);
}

void Transaction::AddRename(const std::string& temp, const std::string& target) {
  SplitPath from = Split(temp);
  SplitPath to = Split(target);
  if (JournalKey(from.folder) != JournalKey(to.folder)) throw Error("Internal error: " + temp + " is not beside " + target);
  Journal& journal = JournalFor(target);
  journal.Append({JournalKind::Rename, from.name, to.name, 0, 0, {}});
  if (std::find(journal.temps.begin(), journal.temps.end(), from.name) == journal.temps.end()) {
    journal.temps.push_back(from.name);
  }
  for (auto& [oldTemp, oldTarget] : journal.renames) {
    if (oldTarget != to.name || oldTemp == from.name) continue;
    DeleteFile(journal.folder + oldTemp);
    oldTemp = from.name;
    return;
  }
  journal.renames.emplace_back(from.name, to.name);
}

void Transaction::KeepHistory(std::string whatRan, std::vector<std::string> immediateCommands) {
  keepHistory_ = true;
  whatRan_ = std::move(whatRan);
  immediateCommands_ = std::move(immediateCommands);
}

void Transaction::KeepInHistoryRecord(const std::string& folder, std::string name, std::vector<uint8_t> bytes) {
  auto found = journals_.find(Split(folder + name).folder);
  if (found == journals_.end()) return;
  found->second->recordFiles.emplace_back(std::move(name), std::move(bytes));
}

void Transaction::RestoreFromHistory(const std::string& target, const std::string& record,
                                     const std::string& nameInRecord, std::optional<FileCheck> checked) {
  Journal& journal = JournalFor(target);
  const std::string source = HistoryFileName(record, nameInRecord);
  journal.restores.emplace_back(source, Split(target).name);
  if (checked) journal.restoreChecks[source] = *checked;
}

void Transaction::RemoveAtCommit(const std::string& target) { JournalFor(target).removals.push_back(Split(target).name); }

void Transaction::CutAfterCommit(const std::string& path, uint64_t length) {
  Journal& journal = JournalFor(path);
  const std::string name = Split(path).name;
  journal.Append({JournalKind::Cut, name, "", length, 0, {}});
  journal.cuts.emplace_back(name, length);
}

void Transaction::DropHistoryAfterCommit(const std::string& folder, const std::string& record) {
  Journal& journal = JournalFor(folder);
  journal.Append({JournalKind::Drop, record, "", 0, 0, {}});
  journal.drops.push_back(record);
}

void Transaction::UndoOverwrites(const std::string& path, FileStream& file) {
  SplitPath split = Split(path);
  auto found = journals_.find(JournalKey(split.folder));
  if (found == journals_.end()) return;
  Journal& journal = *found->second;
  ParsedJournal parsed = ParseJournal(ReadJournalBytes(*journal.stream), journal.path);
  RestoreSavedBytes(journal.folder, parsed, split.name, &file);
}

void Transaction::Commit() {
  RecordInstalls();
  MoveTargetsAside();
  if (checkBeforeCommit_) {
    std::vector<std::string> folders;
    for (const auto& entry : journals_) folders.push_back(entry.first);
    checkBeforeCommit_(folders);
  }
  std::string failure;
  try {
    WriteCommitDecision();
  } catch (const std::exception& e) {
    // Before the decision is durable the run is undone by the caller; a
    // failure after it (making the decision's folder durable) is one more
    // step after the commit point.
    if (!committed_) throw;
    failure = e.what();
  }
  for (const auto& [folder, journal] : journals_) {
    if (journal->ChangesFiles()) changedFolders_.push_back(folder);
  }
  if (failure.empty()) {
    try {
      PutFilesInPlace();
      EndJournals();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  if (!failure.empty()) FinishAsRecovery(failure);
  journals_.clear();
}

// A step after the commit point failed: the run goes on from its journals
// as recovery would, so that it ends with its work done. What cannot be
// done even so is left to the next run, which does the same.
void Transaction::FinishAsRecovery(const std::string& firstFailure) {
  std::vector<std::string> workLeft;
  std::vector<std::pair<std::string, ParsedJournal>> toEnd;  // by folder
  for (auto& [folder, journal] : journals_) {
    journal->stream.reset();  // our own hold goes; the journal is read as it stands
    try {
      // A journal already gone was ended as far as its history record.
      ParsedJournal parsed;
      if (FileExists(journal->path)) parsed = CompleteCommittedWork(folder, journal->path);
      toEnd.emplace_back(folder, std::move(parsed));
    } catch (const std::exception& e) {
      workLeft.push_back(folder + " (" + e.what() + ")");
    }
  }
  for (auto& [folder, parsed] : toEnd) {
    const std::string& path = journals_.at(folder)->path;
    try {
      if (FileExists(path)) EndCommittedJournal(folder, path, parsed);
      else FinishHistory(folder, false);
    } catch (const std::exception& e) {
      if (!journals_.at(folder)->keptRecord.empty()) {
        std::erase(changedFolders_, folder);
        unfinished_.push_back("The run's changes are in place, but it could not be kept in the history of " + folder +
                              " (" + e.what() + "): this run cannot be undone. The next run there finishes or drops "
                              "its record");
      } else {
        unfinished_.push_back("The run's changes are in place, but its journal could not be removed from " + folder +
                              " (" + e.what() + "); the next run there removes it");
      }
    }
  }
  if (!decisionPath_.empty()) {
    try {
      RemoveDecisionFileIfSpent(decisionPath_);
    } catch (const std::exception& e) {
      unfinished_.push_back(std::string(e.what()) + "; the next run in " + ExtractFilePath(decisionPath_) +
                            " removes it");
    }
  }
  if (workLeft.empty()) {
    notes_.push_back("A step after the commit point failed (" + firstFailure +
                     "); the run was finished from its journal");
    return;
  }
  std::string folders;
  for (const std::string& folder : workLeft) folders += (folders.empty() ? "" : ", ") + folder;
  throw Error("The run was committed, but finishing it failed (" + firstFailure + "), and so did a second try in " +
              folders + "; the next run there completes it");
}

// Files changed in place and the files to be renamed reach the disk first:
// once the journal is gone, nothing else would bring them back. Each file to
// put in place is recorded with what it holds, so that recovery never puts
// a damaged one in place; so is the name each old version will be moved to.
void Transaction::RecordInstalls() {
  for (auto& entry : journals_) {
    // Named, not bound: lambdas below use them.
    const std::string& folder = entry.first;
    std::unique_ptr<Journal>& journal = entry.second;
    auto setAside = [&](const std::string& target) {
      if (!FileExists(folder + target)) return;
      std::string aside;
      do {
        aside = std::string(kSetAsideStem) + std::to_string(RandomU32()) + "-" + target;
      } while (FileExists(folder + aside));
      // What an undo will check before it puts this version back: read
      // here, while it is still the target and the run holds the folder.
      const FileCheck old = CheckFile(folder + target);
      journal->Append({JournalKind::SetAside, aside, target, 0, 0, {}});
      journal->Append({JournalKind::OldVersion, aside, target, old.Length, old.Crc, {}});
      journal->asides.emplace_back(aside, target);
    };
    auto checkTarget = [&](const std::string& target) {
      if (IsFileHeld(folder + target)) {
        throw FileHeldError("Cannot replace " + folder + target + ": it is in use by another process; no file was changed");
      }
      if (DirectoryExists(folder + target)) {
        throw Error("Cannot replace " + folder + target + ": it is a folder; no file was changed");
      }
    };
    for (const auto& [temp, target] : journal->renames) {
      checkTarget(target);
      FileStream(folder + temp, OpenMode::ReadWrite, Share::DenyNone).Flush();
      const FileCheck check = CheckFile(folder + temp);
      journal->Append({JournalKind::Install, temp, target, check.Length, check.Crc, {}});
      setAside(target);
    }
    for (const auto& [source, target] : journal->restores) {
      checkTarget(target);
      const auto known = journal->restoreChecks.find(source);
      const FileCheck check =
          known != journal->restoreChecks.end() ? known->second : CheckFile(PathInFolder(folder, source));
      journal->Append({JournalKind::Install, source, target, check.Length, check.Crc, {}});
      setAside(target);
    }
    for (const std::string& target : journal->removals) {
      checkTarget(target);
      setAside(target);
    }
    for (const std::string& name : journal->lengthSaved) {
      if (FileExists(folder + name)) FileStream(folder + name, OpenMode::ReadWrite, Share::DenyNone).Flush();
    }
    if (keepHistory_ && journal->ChangesFiles()) RecordHistory(folder, *journal);
    journal->MakeDurable();
  }
}

// What each file changed in place looks like now, for an undo to notice a
// later change without reading whole archives: its length and the CRC-32 of
// every range the run wrote (the ranges it saved and what it appended).
// Files put in place whole are known by their install records.
void Transaction::RecordHistory(const std::string& folder, Journal& journal) {
  for (const std::string& name : journal.lengthSaved) {
    if (!FileExists(folder + name)) continue;
    FileStream file(folder + name, OpenMode::Read, Share::DenyNone);
    const uint64_t length = file.Size();
    const uint64_t oldLength = journal.oldLengths[name];
    std::vector<ByteRange> written;
    for (const ByteRange& range : journal.savedRanges[name]) {
      const uint64_t end = std::min(range.Offset + range.Length, length);
      if (end > range.Offset) written.push_back({range.Offset, end - range.Offset});
    }
    if (length > oldLength) written.push_back({oldLength, length - oldLength});
    std::vector<CheckedRange> checked;
    for (const ByteRange& range : Joined(std::move(written))) {
      checked.push_back({range.Offset, range.Length, CrcOfRange(file, range.Offset, range.Length)});
    }
    journal.Append({JournalKind::After, name, "", length, 0, EncodeCheckedRanges(checked)});
  }
  for (const std::string& command : immediateCommands_) journal.Append({JournalKind::Immediate, "", command, 0, 0, {}});
  const std::string date = DateTimeText();
  // One number for the run in every folder it changes.
  if (runNumber_.empty()) {
    std::vector<std::string> folders;
    for (const auto& [each, unused] : journals_) folders.push_back(each);
    runNumber_ = std::to_string(NextRunNumber(folders));
  }
  journal.keptRecord = runNumber_;
  PutInHistoryRecord(folder, journal.keptRecord, kRunHeadName, EncodeRunHead(date, whatRan_));
  // Each record of a run over several folders names them all, so that the
  // run can be taken out of every one at once (-uninstall).
  std::vector<std::string> kept;
  for (const auto& [each, other] : journals_) {
    if (other->ChangesFiles()) kept.push_back(each);
  }
  if (kept.size() > 1) PutInHistoryRecord(folder, journal.keptRecord, kRunFoldersName, EncodeRunFolders(kept));
  for (const auto& [name, bytes] : journal.recordFiles) PutInHistoryRecord(folder, journal.keptRecord, name, bytes);
  journal.Append({JournalKind::Kept, journal.keptRecord, whatRan_, 0, 0, std::vector<uint8_t>(date.begin(), date.end())});
}

// Only a rename proves that a target can be replaced (on Windows a file
// another program holds open can be read, even linked, but not renamed);
// one that cannot be moved ends the run here, and Abandon moves the others
// back.
void Transaction::MoveTargetsAside() {
  for (auto& [folder, journal] : journals_) {
    for (const auto& [aside, target] : journal->asides) {
      try {
        RenameReplace(folder + target, folder + aside);
      } catch (const Error& e) {
        throw Error("Cannot replace " + folder + target + ": " + e.what() + "; no file was changed");
      }
      StopPoint();
    }
    SyncDirectory(folder);
  }
}

// One folder: its commit record decides. Several: each journal's commit
// record names one decision file, which exists whole or not at all; the run
// is committed when it has its name.
void Transaction::WriteCommitDecision() {
  if (journals_.size() > 1) {
    std::string decisionPath;
    const std::string& first = journals_.begin()->first;
    Journal file;
    file.folder = first;
    file.stream = CreateSetupFile(first, kCommitStem, decisionPath);
    file.path = decisionPath + kJournalSetupSuffix;
    try {
      for (auto& [folder, journal] : journals_) {
        journal->Append({JournalKind::Commit, "", decisionPath, journal->Installs(), 0, {}});
        journal->MakeDurable();
      }
      std::vector<uint8_t> header = EncodeJournalHeader(kJournalHeaderSize);
      file.stream->Write(header.data(), header.size());
      for (auto& [folder, journal] : journals_) file.Append({JournalKind::Member, journal->path, "", 0, 0, {}});
      file.MakeDurable();
      file.stream->RenameTo(decisionPath);
    } catch (...) {
      file.stream.reset();
      DeleteFile(file.path);
      throw;
    }
    decisionPath_ = decisionPath;
    committed_ = true;
    SyncDirectory(first);
    StopPoint();
    return;
  }
  for (auto& [folder, journal] : journals_) {
    journal->Append({JournalKind::Commit, "", "", journal->Installs(), 0, {}});
    journal->MakeDurable();
  }
  committed_ = true;
}

void Transaction::PutFilesInPlace() {
  for (auto& [folder, journal] : journals_) {
    for (const auto& [temp, target] : journal->renames) {
      RenameReplace(folder + temp, folder + target);
      StopPoint();
    }
    for (const auto& [source, target] : journal->restores) {
      RenameReplace(PathInFolder(folder, source), folder + target);
      StopPoint();
    }
    SyncDirectory(folder);
  }
  for (auto& [folder, journal] : journals_) {
    ParsedJournal steps;
    for (const auto& [name, length] : journal->cuts) steps.Committed.push_back({JournalKind::Cut, name, "", length, 0, {}});
    for (const std::string& record : journal->drops) steps.Committed.push_back({JournalKind::Drop, record, "", 0, 0, {}});
    // Temporary files that were not put in place (an index found unchanged)
    // go too, as recovery would remove them.
    for (const std::string& temp : journal->temps) steps.Tail.push_back({JournalKind::TempFile, temp, "", 0, 0, {}});
    FinishCommittedSteps(folder, steps);
    RemoveTempFiles(folder, steps);
  }
}

void Transaction::EndJournals() {
  for (auto& [folder, journal] : journals_) {
    journal->stream.reset();
    ParsedJournal ended;
    if (!journal->keptRecord.empty()) ended.Committed.push_back({JournalKind::Kept, journal->keptRecord, "", 0, 0, {}});
    for (const auto& [aside, target] : journal->asides) {
      ended.Committed.push_back({JournalKind::SetAside, aside, target, 0, 0, {}});
    }
    EndCommittedJournal(folder, journal->path, ended);
  }
  // Last: while any journal of the run is left, the decision is still needed.
  if (!decisionPath_.empty()) {
    if (!DeleteFile(decisionPath_)) throw Error("Cannot remove the commit decision file " + decisionPath_);
    StopPoint();
    SyncDirectory(ExtractFilePath(decisionPath_));
  }
}

std::vector<std::string> Transaction::Abandon() noexcept {
  DeferInterruptions undoingFirst;  // a request to stop is what brings many runs here
  std::vector<std::string> problems;
  if (committed_) {
    journals_.clear();
    return problems;
  }
  // Nothing refers to a decision file that was never put in place.
  for (auto& [folder, journal] : journals_) {
    try {
      // Our own hold goes first; recovery reads the journal as it stands.
      journal->stream.reset();
      ParsedJournal parsed = ReadJournal(journal->path);
      RestoreSavedBytes(folder, parsed);
      PutBackSetAside(folder, parsed);
      RemoveTempFiles(folder, parsed);
      if (!DeleteFile(journal->path)) throw Error("Cannot remove the journal " + journal->path);
      SyncDirectory(folder);
      if (!journal->keptRecord.empty()) RemoveUnfinishedRecord(folder, journal->keptRecord);
    } catch (const std::exception& e) {
      try {
        problems.push_back(std::string(e.what()) + "; the next run in " + folder + " undoes the rest");
      } catch (...) {
      }
    }
  }
  journals_.clear();
  return problems;
}

Transaction* CurrentTransaction() { return current; }

TransactionScope::TransactionScope(Transaction& transaction) : previous_(current) { current = &transaction; }

TransactionScope::~TransactionScope() { current = previous_; }

}  // namespace kovra
