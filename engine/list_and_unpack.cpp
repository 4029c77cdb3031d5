// Listing a mounted game folder against its FAT, and unpacking it.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "engine/qvs.h"
#include "index/fat_hash.h"

namespace kovra {

namespace {

std::string HexUpper(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%" PRIX64, value);
  return text;
}

std::string TwoDigits(size_t number) {
  char text[24];
  std::snprintf(text, sizeof text, "%.2zu", number);
  return text;
}

}  // namespace

std::vector<std::string> TQVS::ListFiles(bool all) {
  std::vector<std::string> lines{"BigNo ; FileName ; Size ; FAT Size ; Compr ; FAT Compr ; FSH Hash"};
  if (!Mounted) return lines;
  // A next-generation folder has no FAT: its FAT columns show as absent.
  for (size_t slot = 0; slot < Bigs.size(); ++slot) {
    if (!Bigs[slot]) continue;
    TfifaBIG& big = *Bigs[slot];
    const int32_t recordSize = Fat ? Fat->RecordSize : FatRecordSize(Game.codename);
    for (size_t j = 0; j < big.Entries.size(); ++j) {
      const std::string& name = big.Entries[j].Name;
      int32_t a = Fat ? Fat->FindByName(name) : -1;
      bool positional = false;
      if (Fat && a == -1 && slot <= 0xFF) {
        a = Fat->FindByPosition(static_cast<uint8_t>(slot), static_cast<uint32_t>(j));
        positional = true;
      }
      TFatEntry entry;
      big.GetFatEntry(static_cast<int32_t>(j), recordSize, entry);
      const std::string compr = entry.compressed ? "cpr" : "raw";
      int64_t fatSize = -1;
      std::string fatCompr = "???";
      // No FAT record at all: its hash column shows "???" like its compression.
      std::string fatHash = "???";
      if (a != -1) {
        const TFatEntry& record = Fat->Entries[static_cast<size_t>(a)];
        fatSize = static_cast<int32_t>(record.size);
        fatCompr = record.compressed == 1 ? "cpr" : "raw";
        fatHash = HexUpper(record.hash);
      }
      if (!all && static_cast<int32_t>(entry.size) == fatSize && compr == fatCompr && !positional) continue;
      std::string line = TwoDigits(slot) + " ; " + name + " ; " + std::to_string(static_cast<int32_t>(entry.size)) +
                         " ; " + std::to_string(fatSize) + " ; " + compr + " ; " + fatCompr + " ; " +
                         HexUpper(FatNameHash(name, recordSize)) + " ; " + fatHash;
      if (positional && a != -1) line += " ; *";
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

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
