#include "transaction/transaction.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/filesystem.h"
#include "transaction/journal_format.h"
#include "transaction/journal_recovery.h"
#include "platform/native_path.h"
#include "platform/random.h"
#include "platform/stop_point.h"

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

}  // namespace

struct Transaction::Journal {
  std::string folder;
  std::string path;
  std::unique_ptr<FileStream> stream;
  uint64_t committedLength = kJournalHeaderSize;
  std::vector<std::string> lengthSaved;                     // names whose length is in the journal
  std::vector<std::pair<std::string, std::string>> renames;  // temp name, target name
  std::vector<std::string> temps;                            // every temp name noted
  std::vector<std::pair<std::string, std::string>> asides;   // aside name, target name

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

Transaction::Journal& Transaction::JournalFor(const std::string& path) {
  SplitPath split = Split(path);
  auto found = journals_.find(split.folder);
  if (found != journals_.end()) return *found->second;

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
  auto found = journals_.find(split.folder);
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
  }
  for (const ByteRange& range : ranges) {
    uint64_t end = std::min(length, range.Offset + range.Length);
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
  if (from.folder != to.folder) throw Error("Internal error: " + temp + " is not beside " + target);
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

void Transaction::UndoOverwrites(const std::string& path, FileStream& file) {
  SplitPath split = Split(path);
  auto found = journals_.find(split.folder);
  if (found == journals_.end()) return;
  Journal& journal = *found->second;
  ParsedJournal parsed = ParseJournal(ReadJournalBytes(*journal.stream), journal.path);
  RestoreSavedBytes(journal.folder, parsed, split.name, &file);
}

void Transaction::Commit() {
  RecordInstalls();
  MoveTargetsAside();
  WriteCommitDecision();
  PutFilesInPlace();
  RemoveOldVersionsAndJournals();
}

// Files changed in place and the files to be renamed reach the disk first:
// once the journal is gone, nothing else would bring them back. Each file to
// put in place is recorded with what it holds, so that recovery never puts
// a damaged one in place; so is the name each old version will be moved to.
void Transaction::RecordInstalls() {
  for (auto& [folder, journal] : journals_) {
    for (const auto& [temp, target] : journal->renames) {
      if (IsFileHeld(folder + target)) {
        throw FileHeldError("Cannot replace " + folder + target + ": it is in use by another process; no file was changed");
      }
      if (DirectoryExists(folder + target)) {
        throw Error("Cannot replace " + folder + target + ": it is a folder; no file was changed");
      }
      FileStream(folder + temp, OpenMode::ReadWrite, Share::DenyNone).Flush();
      const FileCheck check = CheckFile(folder + temp);
      journal->Append({JournalKind::Install, temp, target, check.Length, check.Crc, {}});
      if (!FileExists(folder + target)) continue;
      std::string aside;
      do {
        aside = std::string(kSetAsideStem) + std::to_string(RandomU32()) + "-" + target;
      } while (FileExists(folder + aside));
      journal->Append({JournalKind::SetAside, aside, target, 0, 0, {}});
      journal->asides.emplace_back(aside, target);
    }
    for (const std::string& name : journal->lengthSaved) {
      if (FileExists(folder + name)) FileStream(folder + name, OpenMode::ReadWrite, Share::DenyNone).Flush();
    }
    journal->MakeDurable();
  }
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
        journal->Append({JournalKind::Commit, "", decisionPath, journal->renames.size(), 0, {}});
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
    journal->Append({JournalKind::Commit, "", "", journal->renames.size(), 0, {}});
    journal->MakeDurable();
  }
  committed_ = true;
}

void Transaction::PutFilesInPlace() {
  for (auto& [folder, journal] : journals_) {
    try {
      for (const auto& [temp, target] : journal->renames) {
        RenameReplace(folder + temp, folder + target);
        StopPoint();
      }
      SyncDirectory(folder);
    } catch (const Error& e) {
      throw Error(std::string(e.what()) + "; the next run in " + folder + " puts the remaining files in place");
    }
  }
}

void Transaction::RemoveOldVersionsAndJournals() {
  for (auto& [folder, journal] : journals_) {
    for (const auto& [aside, target] : journal->asides) {
      if (keeper_ && keeper_(folder + aside, folder + target)) continue;
      DeleteFile(folder + aside);
      StopPoint();
    }
  }
  for (auto& [folder, journal] : journals_) {
    journal->stream.reset();
    DeleteFile(journal->path);
    StopPoint();
    SyncDirectory(folder);
  }
  // Last: while any journal of the run is left, the decision is still needed.
  if (!decisionPath_.empty()) {
    DeleteFile(decisionPath_);
    StopPoint();
    SyncDirectory(ExtractFilePath(decisionPath_));
  }
  journals_.clear();
}

std::vector<std::string> Transaction::Abandon() noexcept {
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
