#pragma once
// Who changed each archive entry, from a folder's history alone: the entry
// records of every kept run (transaction/entry_records.h), chained entry by
// entry, oldest first. What the archives hold now is compared by the
// callers (engine/entry_check.h), which read only the recorded entries.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "transaction/entry_records.h"

namespace kovra {

// One kept run, as its record names it.
struct KeptRun {
  uint64_t Number = 0;
  std::string When;
  std::string WhatRan;
  std::vector<EntryRecord> Entries;
  // For an uninstall: the runs it took out (its record's "uninstalled" file).
  std::vector<uint64_t> TookOut;
};

// The record's "run" file: when and what ran, for readers that need no
// journal. Written with the record (PutInHistoryRecord).
inline constexpr const char* kRunHeadName = "run";
std::vector<uint8_t> EncodeRunHead(const std::string& when, const std::string& whatRan);

// The record's "uninstalled" file, kept by an uninstall only: the numbers
// of the runs it took out, one decimal number a line. Records are never
// rewritten: a run taken out is known by the uninstall that names it.
inline constexpr const char* kUninstalledName = "uninstalled";
std::vector<uint8_t> EncodeUninstalled(const std::vector<uint64_t>& runs);

// One change of an entry by one run.
struct EntryChange {
  const KeptRun* Run = nullptr;
  const EntryRecord* Record = nullptr;
};

class EntryOwners {
 public:
  // Reads every record of `folder` (ending with a delimiter): its "run"
  // file (or, for a record without one, its journal) and its entry
  // records. Raises Error naming a record that cannot be read.
  explicit EntryOwners(const std::string& folder);
  EntryOwners(const EntryOwners&) = delete;
  EntryOwners& operator=(const EntryOwners&) = delete;

  // Oldest first.
  const std::vector<KeptRun>& Runs() const { return runs_; }
  // The changes of one entry, oldest first; empty when no kept run changed it.
  const std::vector<EntryChange>& ChangesOf(const std::string& archive, const std::string& name) const;
  // The kept uninstall that took run `number` out, if any.
  const KeptRun* UninstalledBy(uint64_t number) const;
  // Every entry changed, by archive and name (sorted).
  const std::map<std::pair<std::string, std::string>, std::vector<EntryChange>>& Entries() const { return entries_; }

 private:
  std::vector<KeptRun> runs_;
  std::map<std::pair<std::string, std::string>, std::vector<EntryChange>> entries_;
};

// Case is forgiven in archive names, as in the game's paths; entry names
// are matched as stored.
std::string ArchiveKey(const std::string& archive);

}  // namespace kovra
