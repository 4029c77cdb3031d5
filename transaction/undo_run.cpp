/*
 * Plans and carries out the undo of the latest run recorded in a folder's history. PlanUndo reads
 * that record's journal, sorts its committed records by kind with Sort, and has
 * CheckUnchangedSince throw if any file the run touched no longer matches what it left or a kept
 * old version is damaged; only then does it list what the undo will do. ApplyUndo sorts the same
 * journal again and does no checks of its own, so it relies on a plan built by PlanUndo. It
 * rewrites overwritten bytes at once through RestoreInPlace, and leaves restores, removals, cuts
 * and dropping the record to the transaction.
 */
#include "transaction/undo_run.h"

#include <algorithm>
#include <map>
#include <optional>

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "transaction/journal_recovery.h"

namespace kovra {
namespace {

// The records of one history record, by what an undo does with them.
struct RunRecords {
  std::map<std::string, uint64_t> oldLengths;          // files changed in place
  std::vector<const JournalRecord*> saved;             // in the order written
  // A later After record for the same file replaces an earlier one, while oldLengths keeps the
  // first OldLength for a path because emplace ignores repeats.
  std::map<std::string, const JournalRecord*> after;   // by file
  std::vector<const JournalRecord*> installs;          // files put in place whole
  std::map<std::string, std::string> setAside;         // target -> its old version in the record
  std::map<std::string, const JournalRecord*> oldVersions;  // by its name in the record
};

// The pointers point into journal.Committed, so the result must not outlive the ParsedJournal
// passed in.
RunRecords Sort(const ParsedJournal& journal) {
  RunRecords records;
  for (const JournalRecord& record : journal.Committed) {
    switch (record.Kind) {
      case JournalKind::OldLength: records.oldLengths.emplace(record.Path, record.Number); break;
      case JournalKind::SavedBytes: records.saved.push_back(&record); break;
      case JournalKind::After: records.after[record.Path] = &record; break;
      case JournalKind::Install: records.installs.push_back(&record); break;
      case JournalKind::SetAside: records.setAside[record.Target] = record.Path; break;
      case JournalKind::OldVersion: records.oldVersions[record.Path] = &record; break;
      default: break;
    }
  }
  return records;
}

// Raises with `refuse`'s text unless every file the run touched is as the
// run left it and the record holds every old version.
// `refuseDamaged` for an old version in the record that is not what was set
// aside.
template <typename Refuse, typename RefuseDamaged>
void CheckUnchangedSince(const std::string& folder, const std::string& record, const RunRecords& records,
                         UndoPlan& plan, Refuse refuse, RefuseDamaged refuseDamaged) {
  // Both callbacks must throw: the code after each call goes on using the iterator or file it just
  // found wanting.
  const std::string changed = " has changed since that run";
  for (const auto& [name, length] : records.oldLengths) {
    const std::string path = folder + name;
    auto after = records.after.find(name);
    if (after == records.after.end()) refuse("history record " + record + " does not say how it left " + path);
    if (!FileExists(path)) refuse(path + " is missing");
    FileStream file(path, OpenMode::Read, Share::DenyNone);
    // The run left 4096 bytes and the file now holds 4000, for example: this refuses, naming both
    // lengths.
    if (file.Size() != after->second->Number) {
      refuse(path + changed + " (it holds " + std::to_string(file.Size()) + " bytes, the run left " +
             std::to_string(after->second->Number) + ")");
    }
    for (const CheckedRange& range : DecodeCheckedRanges(after->second->Bytes)) {
      // The end of the range is tested before its CRC is read. A range at offset 4000 of 200 bytes
      // in a 4096-byte file ends at 4200 and is refused.
      if (range.Offset + range.Length > file.Size() || CrcOfRange(file, range.Offset, range.Length) != range.Crc) {
        refuse(path + changed + " (bytes " + std::to_string(range.Offset) + " to " +
               std::to_string(range.Offset + range.Length) + " differ)");
      }
    }
  }
  for (const JournalRecord* install : records.installs) {
    const std::string path = folder + install->Target;
    // A target both rewritten in place and installed whole is refused.
    if (records.oldLengths.count(install->Target) != 0) {
      refuse(path + " was changed in place and replaced in one run, which an undo cannot take back");
    }
    if (!FileExists(path)) refuse(path + " is missing");
    const FileCheck found = CheckFile(path);
    if (found.Length != install->Number || found.Crc != install->Crc) refuse(path + changed);
  }
  for (const auto& [target, aside] : records.setAside) {
    const std::string kept = PathInFolder(folder, HistoryFileName(record, aside));
    if (!FileExists(kept)) refuse("history record " + record + " lacks the old version of " + folder + target);
    const auto expected = records.oldVersions.find(aside);
    // A set-aside version without an OldVersion record gets no entry in plan.OldVersions, so
    // ApplyUndo restores it with no check.
    if (expected == records.oldVersions.end()) continue;
    const FileCheck found = CheckFile(kept);
    if (found.Length != expected->second->Number || found.Crc != expected->second->Crc) {
      refuseDamaged("the old version of " + folder + target + " kept in history record " + record + ", " + kept +
             ", is damaged (" + std::to_string(found.Length) + " bytes, CRC-32 " + std::to_string(found.Crc) +
             " instead of " + std::to_string(expected->second->Number) + " bytes, CRC-32 " +
             std::to_string(expected->second->Crc) + ")");
    }
    // Only reached when length and CRC-32 matched, since refuseDamaged throws.
    plan.OldVersions.emplace_back(aside, found);
  }
}

// Puts back the bytes the run overwrote in `name`, the earliest saved last
// so that it wins; what the run appended is cut at the commit.
void RestoreInPlace(const std::string& folder, const std::string& name, uint64_t oldLength, const RunRecords& records,
                    Transaction& transaction) {
  const std::string path = folder + name;
  FileStream file(path, OpenMode::ReadWrite, Share::DenyWrite);
  std::vector<ByteRange> ranges;
  for (const JournalRecord* saved : records.saved) {
    if (saved->Path == name) ranges.push_back({saved->Number, saved->Bytes.size()});
  }
  const uint64_t length = file.Size();
  // The ranges about to be rewritten are saved at the file's current length, before it is
  // lengthened or written, so the undo can itself be taken back.
  transaction.SaveBeforeOverwrite(path, file, ranges);
  // When the run shortened the file (old 5000, now 4096), it is lengthened first, and the saved
  // bytes from 4096 to 5000 are then written into it.
  if (oldLength > length) file.SetSize(oldLength);
  // Newest saving first: when the run overwrote the same bytes twice, the earliest saving holds
  // what was there before the run and is written last.
  for (auto it = records.saved.rbegin(); it != records.saved.rend(); ++it) {
    if ((*it)->Path != name) continue;
    file.Seek((*it)->Number);
    file.Write((*it)->Bytes.data(), (*it)->Bytes.size());
  }
  file.Flush();
  // When the run lengthened the file (old 4096, now 5000), the cut to 4096 waits for the commit.
  if (oldLength < length) transaction.CutAfterCommit(path, oldLength);
}

}  // namespace

UndoPlan PlanUndo(const std::string& folder) {
  const std::optional<std::string> record = LatestHistoryRecord(folder);
  if (!record) throw Error("There is no run to undo in " + folder + ": its history is empty");
  UndoPlan plan;
  plan.Folder = folder;
  plan.Journal = ReadHistoryJournal(folder, *record);
  plan.Entry = DescribeHistoryRecord(folder, *record, plan.Journal);
  const RunRecords records = Sort(plan.Journal);
  // An empty folder is shown as "." in the suggested command.
  const std::string shown = folder.empty() ? std::string(".") : folder;
  const std::string refused = "Cannot undo the run of " + plan.Entry.When + " (" + plan.Entry.WhatRan + "): ";
  const std::string clear = "kovra -history " + shown + " -clear";
  CheckUnchangedSince(
      folder, plan.Entry.Record, records, plan,
      [&](const std::string& why) {
        throw Error(refused + why +
                    "; nothing was changed. To undo it, first put that file back as the run left it (or restore the "
                    "folder from a backup) and run the undo again; to keep the folder as it is, drop its history "
                    "with " + clear);
      },
      [&](const std::string& why) {
        throw Error(refused + why +
                    "; nothing was changed. That run cannot be undone from this history: restore the folder from a "
                    "backup if you need it as it was, and drop the damaged history with " + clear);
      });
  // Set-aside versions recorded before journal version 3 have no length or CRC-32 to check
  // against.
  plan.OldVersionsUnchecked = plan.Journal.Version < 3 && !records.setAside.empty();
  for (const auto& [name, oldLength] : records.oldLengths) {
    plan.InPlace.push_back(name);
    // Every name here has an After record, because the check above refused one without it. A cut
    // is listed only when the run lengthened the file, as (name, 4096) for 4096 bytes grown to
    // 5000.
    if (oldLength < records.after.at(name)->Number) plan.Cuts.emplace_back(name, oldLength);
  }
  for (const auto& [target, aside] : records.setAside) plan.PutBack.push_back(target);
  for (const JournalRecord* install : records.installs) {
    // An install whose target was set aside is put back rather than removed, so only files the run
    // created are removed.
    if (records.setAside.count(install->Target) == 0) plan.Removed.push_back(install->Target);
  }
  return plan;
}

void ApplyUndo(const UndoPlan& plan, Transaction& transaction) {
  // records points into plan.Journal, so plan must outlive this call.
  const RunRecords records = Sort(plan.Journal);
  const std::string& folder = plan.Folder;
  for (const auto& [name, oldLength] : records.oldLengths) RestoreInPlace(folder, name, oldLength, records, transaction);
  for (const auto& [target, aside] : records.setAside) {
    std::optional<FileCheck> checked;
    // With no match, checked stays empty, as it does for unchecked old versions.
    for (const auto& [name, check] : plan.OldVersions) {
      if (name == aside) checked = check;
    }
    transaction.RestoreFromHistory(folder + target, plan.Entry.Record, aside, checked);
  }
  for (const std::string& created : plan.Removed) transaction.RemoveAtCommit(folder + created);
  // Dropping the record waits for the commit, so an undo cut short leaves the record in place.
  transaction.DropHistoryAfterCommit(folder, plan.Entry.Record);
}

}  // namespace kovra
