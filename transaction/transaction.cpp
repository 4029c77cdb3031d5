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

}  // namespace

struct Transaction::Journal {
  std::string folder;
  std::string path;
  std::unique_ptr<FileStream> stream;
  uint64_t committedLength = kJournalHeaderSize;
  std::vector<std::string> lengthSaved;                     // names whose length is in the journal
  std::vector<std::pair<std::string, std::string>> renames;  // temp name, target name
  std::vector<std::string> temps;                            // every temp name noted
  uint64_t renameRecords = 0;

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
  std::unique_ptr<FileStream> stream;
  for (int attempt = 0; !stream; ++attempt) {
    finalPath = split.folder + kJournalStem + std::to_string(RandomU32());
    if (FileExists(finalPath) || FileExists(finalPath + kJournalSetupSuffix)) continue;
    try {
      stream = std::make_unique<FileStream>(finalPath + kJournalSetupSuffix, OpenMode::CreateNew, Share::Exclusive);
    } catch (const Error&) {
      if (attempt > 10) throw;
    }
  }
  std::vector<uint8_t> header = EncodeJournalHeader(kJournalHeaderSize);
  stream->Write(header.data(), header.size());
  stream->Flush();
  stream->RenameTo(finalPath);
  SyncDirectory(split.folder);
  StopPoint();

  auto journal = std::make_unique<Journal>();
  journal->folder = split.folder;
  journal->path = finalPath;
  journal->stream = std::move(stream);
  return *journals_.emplace(split.folder, std::move(journal)).first->second;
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
    journal.Append({JournalKind::OldLength, name, "", length, {}});
    journal.lengthSaved.push_back(name);
  }
  for (const ByteRange& range : ranges) {
    uint64_t end = std::min(length, range.Offset + range.Length);
    for (uint64_t at = range.Offset; at < end; at += kSavedChunk) {
      JournalRecord record{JournalKind::SavedBytes, name, "", at, {}};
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
  journal.Append({JournalKind::TempFile, name, "", 0, {}});
  journal.temps.push_back(name);
}

void Transaction::AddRename(const std::string& temp, const std::string& target) {
  SplitPath from = Split(temp);
  SplitPath to = Split(target);
  if (from.folder != to.folder) throw Error("Internal error: " + temp + " is not beside " + target);
  Journal& journal = JournalFor(target);
  journal.Append({JournalKind::Rename, from.name, to.name, 0, {}});
  ++journal.renameRecords;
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
  // Nothing is promised until every commit record is on the disk.
  // Files changed in place and the files to be renamed reach the disk first:
  // once the journal is gone, nothing else would bring them back.
  for (auto& [folder, journal] : journals_) {
    for (const auto& [temp, target] : journal->renames) {
      if (IsFileHeld(folder + target)) {
        throw Error("Cannot replace " + folder + target + ": it is in use by another process; no file was changed");
      }
      FileStream(folder + temp, OpenMode::ReadWrite, Share::DenyNone).Flush();
    }
    for (const std::string& name : journal->lengthSaved) {
      if (FileExists(folder + name)) FileStream(folder + name, OpenMode::ReadWrite, Share::DenyNone).Flush();
    }
  }
  for (auto& [folder, journal] : journals_) {
    journal->Append({JournalKind::Commit, "", "", journal->renameRecords, {}});
    journal->MakeDurable();
  }
  committed_ = true;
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
  for (auto& [folder, journal] : journals_) {
    journal->stream.reset();
    DeleteFile(journal->path);
    StopPoint();
    SyncDirectory(folder);
  }
  journals_.clear();
}

std::vector<std::string> Transaction::Abandon() noexcept {
  std::vector<std::string> problems;
  if (committed_) {
    journals_.clear();
    return problems;
  }
  for (auto& [folder, journal] : journals_) {
    try {
      // Our own hold goes first; recovery reads the journal as it stands.
      journal->stream.reset();
      ParsedJournal parsed = ReadJournal(journal->path);
      RestoreSavedBytes(folder, parsed);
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
