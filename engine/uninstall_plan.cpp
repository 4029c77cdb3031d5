#include "engine/uninstall_plan.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "archive/name_encoding.h"
#include "engine/entry_check.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "transaction/journal_format.h"
#include "transaction/run_history.h"

namespace kovra {
namespace {

std::string RunName(const KeptRun& run) { return "run " + std::to_string(run.Number) + " (" + run.WhatRan + ")"; }

std::string EntryText(const std::string& archive, const std::string& name) { return name + " in " + archive; }

// The kept records' journals, read once each (without their saved bytes),
// newest first.
class HistoryBytes {
 public:
  HistoryBytes(const std::string& folder, const EntryOwners& owners) : folder_(folder) {
    for (auto run = owners.Runs().rbegin(); run != owners.Runs().rend(); ++run) numbers_.push_back(run->Number);
  }

  // Where the stored bytes `state` describes, as entry `name` of `archive`
  // before run `upTo`, lie: the archive as it is now, then as it was before
  // each kept run, newest first - a run that replaced the archive whole
  // kept its old version, one that wrote into it kept the bytes it
  // overwrote. Null when none of these holds bytes with the recorded CRC-32.
  // Nothing of them is held in memory, only where they lie: they are read
  // to check, and again when they are written.
  std::shared_ptr<const FoundBytes> Find(const std::string& archive, const std::string& name, const EntryState& state,
                                         uint64_t upTo) {
    const FindKey key{ArchiveKey(archive), name, state.Offset, state.Size, state.Crc, upTo};
    auto known = finds_.find(key);
    if (known == finds_.end()) known = finds_.emplace(key, Look(archive, name, state, upTo)).first;
    return known->second;
  }

 private:
  using FindKey = std::tuple<std::string, std::string, uint64_t, uint32_t, uint32_t, uint64_t>;

  std::shared_ptr<const FoundBytes> Look(const std::string& archive, const std::string& name, const EntryState& state,
                                         uint64_t upTo) {
    auto found = std::make_shared<FoundBytes>();
    found->Path = folder_ + archive;
    found->Offset = state.Offset;
    found->Size = state.Size;
    found->Crc = state.Crc;
    found->What = EntryText(archive, name);
    found->InTargetArchive = true;
    if (FoundBytesMatch(found)) return found;
    found->InTargetArchive = false;
    for (uint64_t number : numbers_) {
      if (number < upTo) break;
      const ParsedJournal& journal = JournalOf(number);
      if (!RollBack(journal, number, archive, *found)) continue;
      if (FoundBytesMatch(found)) return found;
    }
    return nullptr;
  }

  const ParsedJournal& JournalOf(uint64_t number) {
    auto found = journals_.find(number);
    if (found == journals_.end()) {
      ParsedJournal journal = ReadHistoryJournal(folder_, std::to_string(number), SavedPayloads::Placed);
      found = journals_.emplace(number, std::move(journal)).first;
    }
    return found->second;
  }

  // Turns `found` (the range as it was after run `number`) into the range
  // as it was before it; false when the run did not write the archive.
  bool RollBack(const ParsedJournal& journal, uint64_t number, const std::string& archive, FoundBytes& found) {
    for (const JournalRecord& item : journal.Committed) {
      if (item.Kind != JournalKind::SetAside || ArchiveKey(item.Target) != ArchiveKey(archive)) continue;
      found.Path = PathInFolder(folder_, HistoryFileName(std::to_string(number), item.Path));
      found.Patches.clear();
      return true;
    }
    const std::string journalPath = HistoryJournalPath(folder_, std::to_string(number));
    bool wrote = false;
    // The first save of a place holds what was there before the run: the
    // saves are laid over the range latest first.
    for (auto item = journal.Committed.rbegin(); item != journal.Committed.rend(); ++item) {
      if (item->Kind != JournalKind::SavedBytes || ArchiveKey(item->Path) != ArchiveKey(archive)) continue;
      const uint64_t from = std::max<uint64_t>(item->Number, found.Offset);
      const uint64_t to = std::min<uint64_t>(item->Number + item->BytesLength, found.Offset + found.Size);
      if (from >= to) continue;
      found.Patches.push_back({from - found.Offset, journalPath, item->BytesAt + (from - item->Number), to - from});
      wrote = true;
    }
    return wrote;
  }

  std::string folder_;
  std::vector<uint64_t> numbers_;
  std::map<uint64_t, ParsedJournal> journals_;
  std::map<FindKey, std::shared_ptr<const FoundBytes>> finds_;
};

const KeptRun* FindRun(const EntryOwners& owners, uint64_t number) {
  for (const KeptRun& run : owners.Runs()) {
    if (run.Number == number) return &run;
  }
  return nullptr;
}

// The changes of an entry that still count: those of runs neither taken
// out nor uninstalls, whose changes cancel out.
std::vector<EntryChange> Standing(const EntryOwners& owners, const std::vector<EntryChange>& changes) {
  std::vector<EntryChange> standing;
  for (const EntryChange& change : changes) {
    if (CanUninstall(owners, *change.Run)) standing.push_back(change);
  }
  return standing;
}

}  // namespace

TTask UninstallTask(const UninstallEntry& entry) {
  TTask task;
  task.operation = !entry.Back.Present ? opDelete : entry.Now.Present ? opReplace : opAdd;
  // Tasks name entries as stored; only a name that holds the flat-file
  // words itself is encoded, so that decoding gives it back.
  task.bigName = DecodeName(entry.Name) == entry.Name ? entry.Name : EncodeName(entry.Name);
  task.fileName = entry.Name;
  task.storedBytes = entry.Bytes;
  task.place = "as found by run " + std::to_string(entry.Run);
  return task;
}

bool CanUninstall(const EntryOwners& owners, const KeptRun& run) {
  return !run.Entries.empty() && run.TookOut.empty() && !owners.UninstalledBy(run.Number);
}

struct UninstallReads::Kept {
  Kept(const std::string& folder, const EntryOwners& owners) : Folder(folder), Owners(owners), History(folder, owners) {}

  const std::string Folder;
  const EntryOwners& Owners;
  HistoryBytes History;
  // The recorded entries as the archives hold them now, read at the first plan.
  std::vector<EntryNow> Checked;
  std::map<std::pair<std::string, std::string>, const EntryNow*> Now;
  bool Read = false;
};

UninstallReads::UninstallReads(const std::string& folder, const EntryOwners& owners)
    : kept_(std::make_unique<Kept>(folder, owners)) {}

UninstallReads::~UninstallReads() = default;

UninstallPlan PlanUninstall(const std::string& folder, const EntryOwners& owners, const std::vector<uint64_t>& asked,
                            bool cascade) {
  UninstallReads reads(folder, owners);
  return PlanUninstall(reads, asked, cascade);
}

UninstallPlan PlanUninstall(UninstallReads& reads, const std::vector<uint64_t>& asked, bool cascade) {
  UninstallReads::Kept& kept = *reads.kept_;
  const std::string& folder = kept.Folder;
  const EntryOwners& owners = kept.Owners;
  UninstallPlan plan;
  const std::string shown = folder.empty() ? std::string(".") : folder;
  std::set<uint64_t> out;
  for (uint64_t number : asked) {
    const KeptRun* run = FindRun(owners, number);
    if (!run) {
      plan.Refusals.push_back("Run " + std::to_string(number) + " is not kept in the history of " + shown +
                              " (kovra -history " + shown + " lists the runs kept)");
    } else if (!run->TookOut.empty()) {
      plan.Refusals.push_back("Run " + std::to_string(number) + " is an uninstall: kovra -undo " + shown +
                              " takes it back while it is the latest run");
    } else if (const KeptRun* by = owners.UninstalledBy(number)) {
      plan.Refusals.push_back("Run " + std::to_string(number) + " was uninstalled already, by " + RunName(*by));
    } else if (run->Entries.empty()) {
      plan.Refusals.push_back(RunName(*run) + " changed no archive entry: kovra -undo " + shown +
                              " takes it back while it is the latest run");
    } else {
      out.insert(number);
    }
  }
  if (!plan.Refusals.empty()) return plan;

  // Later runs holding an entry of a run taken out: refused, or taken out too.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [key, changes] : owners.Entries()) {
      const std::vector<EntryChange> standing = Standing(owners, changes);
      auto first = std::find_if(standing.begin(), standing.end(),
                                [&](const EntryChange& c) { return out.count(c.Run->Number) > 0; });
      if (first == standing.end()) continue;
      for (auto later = first + 1; later != standing.end(); ++later) {
        if (out.count(later->Run->Number)) continue;
        if (cascade) {
          out.insert(later->Run->Number);
          plan.Cascaded.push_back(later->Run->Number);
          grew = true;
        } else {
          plan.Refusals.push_back(EntryText(later->Record->Archive, key.second) + ": " + RunName(*later->Run) +
                                  " changed it since run " + std::to_string(first->Run->Number) +
                                  " (-cascade takes that run out too)");
          break;
        }
      }
    }
  }
  plan.Runs.assign(out.rbegin(), out.rend());
  std::sort(plan.Cascaded.rbegin(), plan.Cascaded.rend());
  if (!plan.Refusals.empty()) return plan;

  if (!kept.Read) {
    kept.Checked = CheckOwnedEntries(folder, owners);
    for (const EntryNow& entry : kept.Checked) kept.Now[{ArchiveKey(entry.Archive), entry.Name}] = &entry;
    kept.Read = true;
  }
  HistoryBytes& history = kept.History;
  for (const auto& [key, changes] : owners.Entries()) {
    const std::vector<EntryChange> standing = Standing(owners, changes);
    auto first = std::find_if(standing.begin(), standing.end(),
                              [&](const EntryChange& c) { return out.count(c.Run->Number) > 0; });
    if (first == standing.end()) continue;
    const EntryNow& current = *kept.Now.at(key);
    UninstallEntry entry;
    entry.Archive = current.Archive;
    entry.Name = key.second;
    entry.Now = current.Now;
    entry.Back = first->Record->Found;
    entry.Run = first->Run->Number;
    const EntryChange& last = standing.back();
    if (!current.Unreadable.empty() || !last.Record->Left.SameBytes(current.Now)) {
      plan.Refusals.push_back(EntryText(entry.Archive, entry.Name) + ": changed outside kovra since " +
                              RunName(*last.Run) + " left it (now " +
                              (current.Unreadable.empty() ? StateText(current.Now) : current.Unreadable) +
                              ", it left " + StateText(last.Record->Left) + ")");
      continue;
    }
    if (entry.Back.SameBytes(entry.Now) && entry.Back.Compressed == entry.Now.Compressed) continue;
    if (entry.Back.Present) {
      entry.Bytes = history.Find(entry.Archive, entry.Name, entry.Back, entry.Run);
      if (!entry.Bytes) {
        plan.Refusals.push_back(EntryText(entry.Archive, entry.Name) + ": the " + StateText(entry.Back) + " run " +
                                std::to_string(entry.Run) +
                                " found are no longer in the archive nor in the history, so it cannot get them back");
        continue;
      }
    }
    plan.Entries.push_back(std::move(entry));
  }
  if (!plan.Refusals.empty()) plan.Entries.clear();
  return plan;
}

}  // namespace kovra
