// Rebuilding the indexes from the archives' directories after the tasks were
// applied: the FAT, and a .bh file beside every archive.
#include <unordered_map>

#include "engine/qvs.h"
#include "index/bh_path.h"
#include "index/fat_exceptions.h"
#include "index/fat_hash.h"
#include "platform/error.h"
#include "platform/file_mask.h"

namespace kovra {

namespace {

uint64_t PositionKey(uint64_t bigNumber, uint64_t index) { return bigNumber << 32 | index; }

bool MatchesAnyException(const TFatExceptionTable& exceptions, const std::string& name) {
  for (const TFatException& exception : exceptions) {
    if (MatchesMask(name, exception.match)) return true;
  }
  return false;
}

}  // namespace

void TQVS::CreateFat() {
  if (!Mounted || !Fat) return;
  Say(mkHeading, "Creating new " + FatFileName);
  Say(mkNote, "We use " + Game.title + " FAT");
  Say(mkDetail, "Rebuilding " + FatFileName);
  Say(mkSection, "create_fat");
  RebuildFatRecords();
  // A rebuild that comes out the same leaves the file as it is.
  Say(mkDetail, Fat->Save() ? "Writing " + FatFileName : FatFileName + " unchanged");
}

void TQVS::RebuildFatRecords() {
  if (!Mounted || !Fat) return;
  // The records as loaded, by position. After tasks were applied, an archive
  // they did not write keeps its records where they still describe its
  // entries, so its data is not read again (a rebuild without tasks, the
  // repair, reads every entry). An archive that could not be opened keeps
  // all its records.
  std::unordered_map<uint64_t, const TFatEntry*> loaded;
  for (const TFatEntry& entry : LoadedFatEntries) loaded.emplace(PositionKey(entry.bigNumber, entry.index), &entry);

  Fat->Clear();
  const size_t slots = std::min(Bigs.size(), Fat->BigNames.size());
  size_t total = 0;
  for (size_t i = 0; i < slots; ++i) total += Bigs[i] ? 1 : 0;
  size_t done = 0;
  for (size_t i = 0; i < slots; ++i) {
    if (!Bigs[i]) {
      if (BigState[i] == SlotState::Missing) continue;
      size_t kept = 0;
      for (const TFatEntry& entry : LoadedFatEntries) {
        if (entry.bigNumber != i) continue;
        Fat->Entries.push_back(entry);
        ++kept;
      }
      if (kept > 0) {
        Say(mkWarning, "Keeping the " + std::to_string(kept) + " FAT records of " + SlotName(i) +
                           " as they were: the archive could not be opened");
      }
      continue;
    }
    TfifaBIG& big = *Bigs[i];
    // The FAT's own width, which may differ from the game's.
    const int32_t recordSize = Fat->RecordSize;
    for (size_t j = 0; j < big.Entries.size(); ++j) {
      const TBigEntry& stored = big.Entries[j];
      TFatEntry entry;
      auto old = !tasksApplied_ || Changed[i] ? loaded.end() : loaded.find(PositionKey(i, j));
      // A record changed by an exception rule no longer shows what the data
      // is, so such files are looked at again.
      if (old != loaded.end() && old->second->hash == FatNameHash(stored.Name, recordSize) &&
          !MatchesAnyException(Game.fatexceptions, stored.Name)) {
        entry.hash = old->second->hash;
        entry.index = static_cast<uint32_t>(j);
        entry.size = old->second->size;
        entry.compressed = old->second->compressed;
      } else {
        big.GetFatEntry(static_cast<int32_t>(j), recordSize, entry);
      }
      ApplyFatExceptions(Game.fatexceptions, stored.Name, entry, stored.Size);
      Fat->AddEntry(static_cast<uint8_t>(i), entry);
    }
    SayProgress(++done, total);
  }
  SayProgress(total, total);
}

void TQVS::CreateBhFiles() {
  if (!Mounted || !Fat) return;
  Say(mkDetail, "Creating new .bh files");
  const size_t slots = std::min(Bigs.size(), Fat->BigNames.size());
  for (size_t i = 0; i < slots; ++i) {
    if (!Bigs[i]) continue;
    const std::string name = BhFileNameFor(Fat->BigNames[i]);
    try {
      Say(mkNote, Bigs[i]->WriteOffsetTable(RootDir + name) ? "Writing " + name : name + " unchanged");
    } catch (const Error& e) {
      Fail("Error writing " + name + ": " + e.what());
    }
  }
}

}  // namespace kovra
