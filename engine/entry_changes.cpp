// The entry records of a run (transaction/entry_records.h): what each
// changed entry held before and after, kept in the run's history record;
// and the notes for entries that an earlier kept run changed and that are
// still as it left them. Only the changed entries' data is read.
#include <algorithm>

#include "engine/entry_state.h"
#include "engine/qvs.h"
#include "platform/error.h"
#include "transaction/entry_owners.h"
#include "transaction/transaction.h"

namespace kovra {

const EntryOwners* TQVS::OwnersOf(const std::string& folder) {
  auto found = owners_.find(folder);
  if (found != owners_.end()) return found->second.get();
  std::unique_ptr<EntryOwners> owners;
  try {
    owners = std::make_unique<EntryOwners>(folder);
  } catch (const Error& e) {
    Say(mkNote, std::string(e.what()) + "; this run does not say which earlier runs it overrides there");
  }
  return owners_.emplace(folder, std::move(owners)).first->second.get();
}

std::vector<EntryRecord> TQVS::FoundEntries(TfifaBIG& big, const ChangeLists& changes, bool recordedOnly) {
  const ArchivePlace place = PlaceOf(big);
  const EntryOwners* owners = recordedOnly ? OwnersOf(place.Folder) : nullptr;
  std::vector<EntryRecord> records;
  for (int32_t index : changes.indexes) {
    EntryRecord record;
    record.Archive = place.Name;
    record.Name = big.Entries[static_cast<size_t>(index)].Name;
    if (recordedOnly && (!owners || owners->ChangesOf(place.Name, record.Name).empty())) {
      records.push_back(std::move(record));
      continue;
    }
    if (big.UnreadableReason(index).empty()) {
      record.Found = StoredEntryState(big, index);
    } else {
      // Bytes that cannot be read cannot be given back either: a CRC-32 of 0
      // with the size and offset says only where they were.
      const TBigEntry& entry = big.Entries[static_cast<size_t>(index)];
      record.Found = {true, false, entry.Size == kBigDroppedSize ? 0 : entry.Size, 0, entry.Offset};
    }
    records.push_back(std::move(record));
  }
  for (const TBigAddition& addition : changes.additions) {
    EntryRecord record;
    record.Archive = place.Name;
    record.Name = DecodeName(addition.Name);
    records.push_back(std::move(record));
  }
  return records;
}

void TQVS::NoteOverrides(const TfifaBIG& big, const std::vector<EntryRecord>& records,
                         std::vector<std::string>* lines) {
  if (!NoteTakeOvers) return;
  const ArchivePlace place = PlaceOf(big);
  const EntryOwners* owners = OwnersOf(place.Folder);
  if (!owners) return;
  for (const EntryRecord& record : records) {
    const std::vector<EntryChange>& changes = owners->ChangesOf(record.Archive, record.Name);
    if (changes.empty()) continue;
    const EntryChange& last = changes.back();
    // Changed since by something else: that run's change is gone already.
    if (!last.Record->Left.SameBytes(record.Found)) continue;
    const std::string text = record.Name + " was changed by run " + std::to_string(last.Run->Number) + " (" +
                             last.Run->WhatRan + "); this run overrides it";
    if (lines) {
      lines->push_back(text);
      PreviewedOverrides.push_back({record.Archive, record.Name, last.Run->Number, last.Run->WhatRan});
    } else {
      Say(mkNote, text);
    }
    if (Summary) ++Summary->overrides;
  }
}

void TQVS::RecordLeftEntries(TfifaBIG& big, const ChangeLists& changes, std::vector<EntryRecord> records) {
  std::vector<int32_t> deleted;
  for (size_t k = 0; k < changes.indexes.size(); ++k) {
    if (!changes.streams[k]) deleted.push_back(changes.indexes[k]);
  }
  std::sort(deleted.begin(), deleted.end());
  // The directory keeps its order: an entry moves up by the deletions before
  // it, and the additions follow the kept entries in their order.
  auto offsetOf = [&](size_t expected, const std::string& name) -> uint64_t {
    if (expected < big.Entries.size() && big.Entries[expected].Name == name) return big.Entries[expected].Offset;
    for (const TBigEntry& entry : big.Entries) {
      if (entry.Name == name) return entry.Offset;
    }
    throw Error("Internal error: " + name + " is not in " + big.FileName + " after the change");
  };
  const size_t firstAddition = big.Entries.size() - changes.additions.size();
  for (size_t k = 0; k < records.size(); ++k) {
    EntryRecord& record = records[k];
    Stream* data = nullptr;
    size_t expected = 0;
    if (k < changes.indexes.size()) {
      const int32_t index = changes.indexes[k];
      data = changes.streams[k];
      expected = static_cast<size_t>(index) -
                 static_cast<size_t>(std::lower_bound(deleted.begin(), deleted.end(), index) - deleted.begin());
    } else {
      data = changes.additions[k - changes.indexes.size()].Data;
      expected = firstAddition + (k - changes.indexes.size());
    }
    if (data) record.Left = DataEntryState(*data, offsetOf(expected, record.Name));
    record.Action = ActionOf(record.Found, record.Left);
    entryRecords_[PlaceOf(big).Folder].push_back(std::move(record));
  }
}

void TQVS::KeepEntryRecords() {
  Transaction* transaction = CurrentTransaction();
  for (auto& [folder, records] : entryRecords_) {
    if (transaction && !records.empty()) {
      transaction->KeepInHistoryRecord(folder, kEntryRecordsName, EncodeEntryRecords(records));
    }
  }
  entryRecords_.clear();
}

}  // namespace kovra
