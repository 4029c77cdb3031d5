#pragma once
// One FAT record in memory, whatever its width on disk (12 or 20 bytes).
// Each archive entry gives one (TfifaBIG::GetFatEntry); the FAT file
// itself is index/fat_file.h.
#include <cstdint>
#include <vector>

namespace kovra {

struct TFatEntry {
  uint64_t hash = 0;
  uint32_t index = 0;       // position of the file in its archive's directory
  uint32_t size = 0;        // uncompressed size (or the value a FAT exception sets)
  uint8_t bigNumber = 0;    // archive number
  uint8_t compressed = 0;   // 1 = stored RefPack-compressed
  uint64_t reserved = 0;
};
using TFatEntryAr = std::vector<TFatEntry>;

}  // namespace kovra
