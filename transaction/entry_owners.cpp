/*
 * Builds, from a folder's history records, one KeptRun per record (its time, what ran, its entry
 * records and the runs it uninstalled), then indexes every recorded entry change by archive key
 * and entry name. The constructor fills runs_ completely before building entries_, because
 * entries_ holds pointers into runs_ and into each run's Entries. Those pointers stay valid only
 * while runs_ is never resized again. Within one key, changes follow the order of runs_, and
 * lookups pass archive names through ArchiveKey so that differently cased or slashed names meet.
 */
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
  // The head lives in the record's "run" file. A missing file returns false, so the caller falls
  // back to the record's history entry.
  const std::string path = PathInFolder(folder, HistoryFileName(record, kRunHeadName));
  if (!FileExists(path)) return false;
  FileStream file(path, OpenMode::Read, Share::DenyNone);
  const std::vector<uint8_t> bytes = file.ReadToEnd();
  const std::string text(bytes.begin(), bytes.end());
  const size_t line = text.find('\n');
  // Text without a newline counts as no head. Everything after the first newline is WhatRan, e.g.
  // "t\nx y" gives When "t" and WhatRan "x y".
  if (line == std::string::npos) return false;
  run.When = text.substr(0, line);
  run.WhatRan = text.substr(line + 1);
  return true;
}

// Numbers of runs taken out; a line that is no number is left out, as the
// record itself stays readable without it.
std::vector<uint64_t> ReadUninstalled(const std::string& folder, const std::string& record) {
  const std::string path = PathInFolder(folder, HistoryFileName(record, kUninstalledName));
  if (!FileExists(path)) return {};
  FileStream file(path, OpenMode::Read, Share::DenyNone);
  const std::vector<uint8_t> bytes = file.ReadToEnd();
  std::vector<uint64_t> runs;
  std::string line;
  // Runs to bytes.size() inclusive, so a last line without a trailing newline is still taken, e.g.
  // "3\n12" yields 3 and 12.
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\n') {
      line += static_cast<char>(bytes[i]);
      continue;
    }
    if (IsRecordNumber(line)) runs.push_back(std::stoull(line));
    line.clear();
  }
  return runs;
}

}  // namespace

std::vector<uint8_t> EncodeUninstalled(const std::vector<uint64_t>& runs) {
  std::string text;
  // Each number ends with a newline, e.g. {3, 12} gives "3\n12\n", which ReadUninstalled splits
  // back line by line.
  for (uint64_t run : runs) text += std::to_string(run) + "\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

const KeptRun* EntryOwners::UninstalledBy(uint64_t number) const {
  // Linear search in runs_ order. The first run whose TookOut lists the number is returned, as a
  // pointer into runs_.
  for (const KeptRun& run : runs_) {
    if (std::find(run.TookOut.begin(), run.TookOut.end(), number) != run.TookOut.end()) return &run;
  }
  return nullptr;
}

std::vector<uint8_t> EncodeRunHead(const std::string& when, const std::string& whatRan) {
  // No trailing newline. ReadRunHead splits at the first newline, so `when` must hold none, while
  // whatRan may.
  const std::string text = when + "\n" + whatRan;
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string ArchiveKey(const std::string& archive) {
  std::string key = archive;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) {
    // Backslashes become slashes and ASCII capitals become lower case, e.g. "Data\A.BIG" gives
    // "data/a.big". Bytes outside A-Z are kept as they are.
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
    // A record without a readable "run" file takes its time and what ran from its history entry
    // instead.
    if (!ReadRunHead(folder, record, run)) {
      const HistoryEntry described = ReadHistoryEntry(folder, record);
      run.When = described.When;
      run.WhatRan = described.WhatRan;
    }
    run.Entries = ReadEntryRecords(folder, record);
    run.TookOut = ReadUninstalled(folder, record);
    runs_.push_back(std::move(run));
  }
  // A second pass, once runs_ is complete. Taking addresses during the first loop would leave
  // pointers that a later push_back could invalidate by moving elements.
  for (const KeptRun& run : runs_) {
    for (const EntryRecord& entry : run.Entries) {
      entries_[{ArchiveKey(entry.Archive), entry.Name}].push_back({&run, &entry});
    }
  }
}

const std::vector<EntryChange>& EntryOwners::ChangesOf(const std::string& archive, const std::string& name) const {
  // A static empty vector lets a missing entry be returned by reference, like a found one.
  static const std::vector<EntryChange> none;
  auto found = entries_.find({ArchiveKey(archive), name});
  return found == entries_.end() ? none : found->second;
}

}  // namespace kovra
