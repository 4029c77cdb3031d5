#pragma once
// Whole-folder snapshots for the all-or-nothing tests: every file's bytes by
// its path below the folder. The folder lock file is left out: runs create
// it once and it holds nothing. So is the history of runs, which holds the
// time of each run, unless `withHistory`; its run counter, which outlives
// every record on purpose, is left out either way.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/folder_lock.h"
#include "transaction/journal_recovery.h"
#include "transaction/run_history.h"
#include "../engine/game_folder.h"

namespace kovra::test {

using Snapshot = std::map<std::string, std::vector<uint8_t>>;

inline Snapshot Take(const std::string& folder, bool withHistory = false) {
  Snapshot files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(item.path(), folder).string();
    if (!withHistory && name.rfind(kHistoryFolder, 0) == 0) continue;
    if (item.path().filename() == "last-run" && item.path().parent_path().filename() == kHistoryFolder) continue;
    if (item.is_regular_file() && item.path().filename() != kFolderLockName) {
      files[name] = ReadBytes(item.path().string());
    }
  }
  return files;
}

// True when `folder` keeps a history record (or one half made or dropped).
inline bool HoldsHistoryRecords(const std::string& folder) {
  const std::filesystem::path history = std::filesystem::path(folder) / kHistoryFolder;
  if (!std::filesystem::exists(history)) return false;
  for (const auto& item : std::filesystem::directory_iterator(history)) {
    if (item.is_directory()) return true;
  }
  return false;
}

inline void Restore(const std::string& folder, const Snapshot& files) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : files) {
    std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
    WriteFile(folder + "/" + name, bytes);
  }
}

inline std::string Names(const Snapshot& files) {
  std::string out;
  for (const auto& [name, bytes] : files) out += name + " (" + std::to_string(bytes.size()) + ") ";
  return out;
}

// The names whose bytes differ between two snapshots, or that only one has.
inline std::string Differences(const Snapshot& a, const Snapshot& b) {
  std::string out;
  for (const auto& [name, bytes] : a) {
    if (!b.count(name)) out += name + " (only first) ";
    else if (b.at(name) != bytes) out += name + " (differs) ";
  }
  for (const auto& [name, bytes] : b) {
    if (!a.count(name)) out += name + " (only second) ";
  }
  return out;
}

inline std::string JournalName(const Snapshot& files) {
  for (const auto& [name, bytes] : files) {
    if (name.rfind(kJournalStem, 0) == 0) return name;
  }
  return "";
}

}  // namespace kovra::test
