// Listing a mounted game folder against its FAT, and unpacking it.
#include <algorithm>
#include <cstdio>

#include "engine/qvs.h"
#include "index/fat_hash.h"

namespace kovra {

namespace {

// Zero-pads to at least two digits and never truncates, so slot 3 gives "03" and slot 123 gives
// "123".
std::string TwoDigits(size_t number) {
  char text[24];
  std::snprintf(text, sizeof text, "%.2zu", number);
  return text;
}

}  // namespace

// Walks every open archive slot and each entry in it, and pairs the entry with its FAT record. The
// record is looked up by name first, then by position. Unless all is set, an entry is dropped when
// it matches a record found by name in both size and compression, so by default only disagreements
// are listed. An unmounted folder yields an empty list.
std::vector<TListedEntry> TQVS::ListEntries(bool all) {
  std::vector<TListedEntry> listed;
  if (!Mounted) return listed;
  // A next-generation folder has no FAT: its FAT columns show as absent.
  for (size_t slot = 0; slot < Bigs.size(); ++slot) {
    if (!Bigs[slot]) continue;
    TfifaBIG& big = *Bigs[slot];
    // The FAT's own record width wins over the game's, because it sets both the entry's size
    // reading and the hash width.
    const int32_t recordSize = Fat ? Fat->RecordSize : FatRecordSize(Game.codename);
    for (size_t j = 0; j < big.Entries.size(); ++j) {
      TListedEntry item;
      item.Slot = slot;
      item.Name = big.Entries[j].Name;
      int32_t a = Fat ? Fat->FindByName(item.Name) : -1;
      // FindByPosition takes the slot as a uint8_t, so slots above 255 are not looked up by
      // position.
      if (Fat && a == -1 && slot <= 0xFF) {
        a = Fat->FindByPosition(static_cast<uint8_t>(slot), static_cast<uint32_t>(j));
        // Set whenever the position lookup is tried, even if it also finds nothing; ListingLines
        // shows the star only when a record was found.
        item.ByPosition = true;
      }
      TFatEntry entry;
      big.GetFatEntry(static_cast<int32_t>(j), recordSize, entry);
      item.Size = static_cast<int32_t>(entry.size);
      item.Compressed = entry.compressed;
      item.Hash = FatNameHash(item.Name, recordSize);
      if (a != -1) {
        const TFatEntry& record = Fat->Entries[static_cast<size_t>(a)];
        item.InFat = true;
        item.FatSize = static_cast<int32_t>(record.size);
        item.FatCompressed = record.compressed == 1;
        item.FatHash = record.hash;
      }
      if (!all && item.InFat && item.Size == item.FatSize && item.Compressed == item.FatCompressed &&
          !item.ByPosition) {
        continue;
      }
      listed.push_back(std::move(item));
    }
  }
  return listed;
}

std::vector<std::string> TQVS::ListFiles(bool all) { return ListingLines(ListEntries(all)); }

// The header line always comes first, then one line per entry in the given order, with the columns
// the header names.
std::vector<std::string> TQVS::ListingLines(const std::vector<TListedEntry>& entries) {
  std::vector<std::string> lines{"BigNo ; FileName ; Size ; FAT Size ; Compr ; FAT Compr ; FSH Hash"};
  for (const TListedEntry& item : entries) {
    // No FAT record at all: its hash column shows "???" like its compression.
    const std::string fatCompr = !item.InFat ? "???" : item.FatCompressed ? "cpr" : "raw";
    std::string line = TwoDigits(item.Slot) + " ; " + item.Name + " ; " + std::to_string(item.Size) + " ; " +
                       std::to_string(item.FatSize) + " ; " + (item.Compressed ? "cpr" : "raw") + " ; " + fatCompr +
                       " ; " + FatHashText(item.Hash) + " ; " + (item.InFat ? FatHashText(item.FatHash) : "???");
    // A trailing star marks a FAT record that was matched by archive and position, not by name.
    if (item.ByPosition && item.InFat) line += " ; *";
    lines.push_back(std::move(line));
  }
  return lines;
}

// Progress counts open archives, not entries. Each archive's skipped entries are warned about and
// counted as skipped, and the remainder of its entries as extracted.
void TQVS::Unpack(const std::string& destDir, bool decompress, bool createPaths) {
  Say(mkHeading, "Unpacking FS");
  Say(mkSection, "unpack");
  const size_t total = static_cast<size_t>(std::count_if(Bigs.begin(), Bigs.end(), [](const auto& big) { return big != nullptr; }));
  size_t done = 0;
  for (const auto& big : Bigs) {
    if (!big) continue;
    Say(mkDetail, "Extracting " + big->FileName);
    SayProgress(done++, total, big->FileName);
    const auto skipped = big->ExtractAll(destDir, decompress, createPaths);
    for (const TfifaBIG::TSkippedEntry& entry : skipped) Say(mkWarning, "Skipped " + entry.Name + ": " + entry.Reason);
    CountDone(Summary, opExtract, static_cast<int64_t>(big->Entries.size() - skipped.size()));
    CountSkipped(Summary, static_cast<int64_t>(skipped.size()));
  }
  SayProgress(done, total);
}

}  // namespace kovra
