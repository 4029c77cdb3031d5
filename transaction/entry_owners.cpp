#include "transaction/entry_owners.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "transaction/run_history.h"

namespace kovra {
namespace {

// "<when>\n<what ran>".
bool ReadRunHead(const std::string& folder, const std::string& record, KeptRun& run) {
  const std::string path = PathInFolder(folder, HistoryFileName(record, kRunHeadName));
  if (!FileExists(path)) return false;
  FileStream file(path, OpenMode::Read, Share::DenyNone);
  const std::vector<uint8_t> bytes = file.ReadToEnd();
  const std::string text(bytes.begin(), bytes.end());
  const size_t line = text.find('\n');
  if (line == std::string::npos) return false;
  run.When = text.substr(0, line);
  run.WhatRan = text.substr(line + 1);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeRunHead(const std::string& when, const std::string& whatRan) {
  const std::string text = when + "\n" + whatRan;
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string ArchiveKey(const std::string& archive) {
  std::string key = archive;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) {
    return c == '\\' ? '/' : static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  });
  return key;
}

EntryOwners::EntryOwners(const std::string& folder) {
  const std::vector<std::string> records = HistoryRecords(folder);
  runs_.reserve(records.size());
  for (const std::string& record : records) {
    KeptRun run;
    run.Number = std::stoull(record);
    if (!ReadRunHead(folder, record, run)) {
      const HistoryEntry described = ReadHistoryEntry(folder, record);
      run.When = described.When;
      run.WhatRan = described.WhatRan;
    }
    run.Entries = ReadEntryRecords(folder, record);
    runs_.push_back(std::move(run));
  }
  for (const KeptRun& run : runs_) {
    for (const EntryRecord& entry : run.Entries) {
      entries_[{ArchiveKey(entry.Archive), entry.Name}].push_back({&run, &entry});
    }
  }
}

const std::vector<EntryChange>& EntryOwners::ChangesOf(const std::string& archive, const std::string& name) const {
  static const std::vector<EntryChange> none;
  auto found = entries_.find({ArchiveKey(archive), name});
  return found == entries_.end() ? none : found->second;
}

}  // namespace kovra
