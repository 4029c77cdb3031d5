#include "transaction/journal_recovery.h"

#include <map>
#include <memory>
#include <set>

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/stop_point.h"

namespace kovra {
namespace {

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool IsTempName(const std::string& name) { return IsPlainName(name) && name[0] == '~'; }

// A journal only ever names files beside it; anything else was not written
// by this program and is refused before anything is done.
void CheckNames(const ParsedJournal& journal, const std::string& path) {
  size_t renames = 0;
  auto refuse = [&](const std::string& why) {
    throw Error("The journal " + path + " cannot be used: " + why);
  };
  for (const JournalRecord& record : journal.Committed) {
    switch (record.Kind) {
      case JournalKind::OldLength:
      case JournalKind::SavedBytes:
        if (!IsPlainName(record.Path)) refuse("it names a file outside its folder");
        break;
      case JournalKind::TempFile:
        if (!IsTempName(record.Path)) refuse("it names a temporary file that is not one");
        break;
      case JournalKind::Rename:
        if (!IsTempName(record.Path) || !IsPlainName(record.Target)) refuse("it names a file outside its folder");
        ++renames;
        break;
      case JournalKind::Commit:
        if (record.Number != renames) refuse("its commit record does not match its renames");
        break;
    }
  }
}

bool HasCommit(const ParsedJournal& journal) {
  for (const JournalRecord& record : journal.Committed) {
    if (record.Kind == JournalKind::Commit) return true;
  }
  return false;
}

size_t CompleteRenames(const std::string& folder, const ParsedJournal& journal) {
  size_t renamed = 0;
  for (const JournalRecord& record : journal.Committed) {
    if (record.Kind == JournalKind::Commit) break;
    if (record.Kind != JournalKind::Rename || !FileExists(folder + record.Path)) continue;
    if (IsFileHeld(folder + record.Target)) {
      throw Error("Cannot replace " + folder + record.Target + ": it is in use by another process");
    }
    RenameReplace(folder + record.Path, folder + record.Target);
    StopPoint();
    ++renamed;
  }
  SyncDirectory(folder);
  return renamed;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  FileStream file(path, OpenMode::Read, Share::DenyNone);
  uint64_t size = file.Size();
  if (size > (uint64_t{1} << 40)) throw Error("The journal " + path + " is too large to be one");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file.ReadExact(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace

ParsedJournal ReadJournal(const std::string& path) {
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  ParsedJournal journal = ParseJournal(bytes, path);
  CheckNames(journal, path);
  return journal;
}

size_t RestoreSavedBytes(const std::string& folder, const ParsedJournal& journal, const std::string& onlyName,
                         FileStream* through) {
  std::map<std::string, std::unique_ptr<FileStream>> files;
  auto open = [&](const std::string& name) -> FileStream* {
    if (through) return through;
    auto found = files.find(name);
    if (found != files.end()) return found->second.get();
    std::unique_ptr<FileStream>& slot = files[name];
    // A file that is gone has nothing left to restore.
    if (FileExists(folder + name)) slot = std::make_unique<FileStream>(folder + name, OpenMode::ReadWrite, Share::DenyWrite);
    return slot.get();
  };
  size_t restored = 0;
  for (auto it = journal.Committed.rbegin(); it != journal.Committed.rend(); ++it) {
    const JournalRecord& record = *it;
    if (!onlyName.empty() && record.Path != onlyName) continue;
    if (record.Kind == JournalKind::SavedBytes) {
      FileStream* file = open(record.Path);
      if (!file) continue;
      file->Seek(record.Number);
      file->Write(record.Bytes.data(), record.Bytes.size());
      StopPoint();
      ++restored;
    } else if (record.Kind == JournalKind::OldLength) {
      FileStream* file = open(record.Path);
      if (!file) continue;
      file->SetSize(record.Number);
      StopPoint();
    }
  }
  for (auto& [name, file] : files) {
    if (file) file->Flush();
  }
  if (through) through->Flush();
  return restored;
}

size_t RemoveTempFiles(const std::string& folder, const ParsedJournal& journal) {
  std::set<std::string> names;
  for (const auto* records : {&journal.Committed, &journal.Tail}) {
    for (const JournalRecord& record : *records) {
      if ((record.Kind == JournalKind::TempFile || record.Kind == JournalKind::Rename) && IsTempName(record.Path)) {
        names.insert(record.Path);
      }
    }
  }
  size_t removed = 0;
  for (const std::string& name : names) {
    if (!FileExists(folder + name)) continue;
    if (!DeleteFile(folder + name)) throw Error("Cannot remove the temporary file " + folder + name);
    StopPoint();
    ++removed;
  }
  SyncDirectory(folder);
  return removed;
}

std::vector<std::string> RecoverInterruptedRuns(const std::string& folderIn) {
  std::string folder = folderIn;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += kPathDelimiter;
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, ParsedJournal>> pending;
  for (const std::string& name : ListFiles(folder, std::string(kJournalStem) + "*")) {
    const std::string path = folder + name;
    if (IsFileHeld(path)) continue;  // its run is still going
    if (name.size() > 4 && name.ends_with(kJournalSetupSuffix)) {
      // Set up but never put in place: it protects nothing.
      DeleteFile(path);
      continue;
    }
    try {
      pending.emplace_back(path, ReadJournal(path));
    } catch (const Error& e) {
      throw Error(std::string(e.what()) +
                  "; nothing was changed. The run that left it may have left this folder half changed: restore it "
                  "from a backup if needed, then delete the journal");
    }
  }
  for (const auto& [path, journal] : pending) {
    if (HasCommit(journal)) {
      size_t renamed = CompleteRenames(folder, journal);
      size_t removed = RemoveTempFiles(folder, journal);
      lines.push_back("Completed an interrupted run from " + path + ": " + std::to_string(renamed) +
                      " files put in place, " + std::to_string(removed) + " temporary files removed");
    } else {
      size_t restored = RestoreSavedBytes(folder, journal);
      size_t removed = RemoveTempFiles(folder, journal);
      lines.push_back("Undid an interrupted run from " + path + ": " + std::to_string(restored) +
                      " overwritten ranges restored, " + std::to_string(removed) + " temporary files removed");
    }
    if (!DeleteFile(path)) throw Error("Cannot remove the journal " + path);
    StopPoint();
    SyncDirectory(folder);
  }
  return lines;
}

}  // namespace kovra
