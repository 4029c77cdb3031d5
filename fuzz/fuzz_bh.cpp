// Next-generation .bh loading on arbitrary bytes: Load either raises
// kovra::Error or gives records that save and load back unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "index/ng_bh_file.h"
#include "platform/error.h"
#include "scratch_folder.h"

namespace {

std::string ScratchPath(const char* name) {
  return (kovra::fuzz::ScratchFolder("bh") / name).string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ScratchPath("in.bh");
  kovra::fuzz::WriteInput(path, data, size);
  kovra::TNGBHFile bh(path);
  try {
    bh.Load();
  } catch (const kovra::Error&) {
    return 0;
  }
  // A load that succeeds must find at least one record, and the input must hold 16 bytes plus 20
  // per record; e.g. 3 records need at least 76 bytes.
  if (bh.Entries.empty() || 16 + 20 * bh.Entries.size() > size) std::abort();
  bh.DeleteRecord("data/x.fsh");

  // Saving to a second path leaves the input file as written.
  bh.FileName = ScratchPath("out.bh");
  bh.Save();
  kovra::TNGBHFile again(bh.FileName);
  // Outside any try: if a saved file fails to load, the uncaught exception ends the run.
  again.Load();
  if (again.Entries.size() != bh.Entries.size()) std::abort();
  // Records must come back in the same order with equal fields.
  for (size_t i = 0; i < bh.Entries.size(); ++i) {
    const auto& x = bh.Entries[i];
    const auto& y = again.Entries[i];
    if (x.offset != y.offset || x.size != y.size || x.unpackedSize != y.unpackedSize || x.hash != y.hash) {
      std::abort();
    }
  }
  return 0;
}
