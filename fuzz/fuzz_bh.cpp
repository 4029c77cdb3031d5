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

namespace {

// One scratch folder per process, removed at exit.
struct ScratchFolder {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("kovra-fuzz-bh-" + std::to_string(::getpid()));
  ScratchFolder() { std::filesystem::create_directories(path); }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

std::string ScratchPath(const char* name) {
  static const ScratchFolder folder;
  return (folder.path / name).string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ScratchPath("in.bh");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kovra::TNGBHFile bh(path);
  try {
    bh.Load();
  } catch (const kovra::Error&) {
    return 0;
  }
  if (bh.Entries.empty() || 16 + 20 * bh.Entries.size() > size) std::abort();
  bh.DeleteRecord("data/x.fsh");

  bh.FileName = ScratchPath("out.bh");
  bh.Save();
  kovra::TNGBHFile again(bh.FileName);
  again.Load();
  if (again.Entries.size() != bh.Entries.size()) std::abort();
  for (size_t i = 0; i < bh.Entries.size(); ++i) {
    const auto& x = bh.Entries[i];
    const auto& y = again.Entries[i];
    if (x.offset != y.offset || x.size != y.size || x.unpackedSize != y.unpackedSize || x.hash != y.hash) {
      std::abort();
    }
  }
  return 0;
}
