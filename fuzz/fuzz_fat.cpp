// FAT loading on arbitrary bytes: Load either raises kovra::Error or gives a
// FAT that saves and loads back to the same records.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "index/fat_file.h"
#include "platform/error.h"
#include "scratch_folder.h"

namespace {

std::string ScratchPath(const char* name) {
  return (kovra::fuzz::ScratchFolder("fat") / name).string();
}

bool SameRecords(const kovra::TfifaFAT& a, const kovra::TfifaFAT& b) {
  if (a.Entries.size() != b.Entries.size() || a.BigNames != b.BigNames) return false;
  for (size_t i = 0; i < a.Entries.size(); ++i) {
    const auto& x = a.Entries[i];
    const auto& y = b.Entries[i];
    if (x.hash != y.hash || x.index != y.index || x.size != y.size || x.bigNumber != y.bigNumber ||
        x.compressed != y.compressed || x.reserved != y.reserved) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ScratchPath("in.fat");
  kovra::fuzz::WriteInput(path, data, size);
  kovra::TfifaFAT fat(path, "fifa10");
  try {
    fat.Load();
  } catch (const kovra::Error&) {
    return 0;
  }
  if (fat.Count != static_cast<int32_t>(fat.Entries.size())) std::abort();
  if (!fat.Entries.empty()) {
    const int32_t found = fat.FindByPosition(fat.Entries.back().bigNumber, fat.Entries.back().index);
    if (found < 0 || found >= fat.Count) std::abort();
    fat.FindByName("data/x.fsh");
  }
  for (int32_t slot = 0; slot < fat.NameCount; ++slot) fat.UsableBigName(slot);

  // Whatever loads must save (every value read fits its record) and load back equal.
  fat.FileName = ScratchPath("out.fat");
  fat.Save();
  kovra::TfifaFAT again(fat.FileName, "fifa10");
  again.Load();
  if (!SameRecords(fat, again) || again.RecordSize != fat.RecordSize || again.Marker != fat.Marker) std::abort();
  return 0;
}
