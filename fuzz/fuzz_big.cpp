// BIG archives on arbitrary bytes: Open either raises kovra::Error or gives a
// directory whose entries each extract or raise; nothing is written outside
// the destination folder; and Rebuild keeps every readable entry's data.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/big_archive.h"
#include "platform/error.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch() { return kovra::fuzz::ScratchFolder("big"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path input = Scratch() / "in.big";
  const fs::path out = Scratch() / "out";
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out / "deep");
  kovra::fuzz::WriteInput(input, data, size);

  std::map<size_t, std::vector<uint8_t>> readable;
  {
    kovra::TfifaBIG big(input.string(), "fifa10");
    try {
      big.Open();
    } catch (const kovra::Error&) {
      return 0;
    }
    if (big.Entries.size() != static_cast<size_t>(big.Count())) std::abort();
    for (size_t i = 0; i < big.Entries.size(); ++i) {
      auto index = static_cast<int32_t>(i);
      // The flat encoding cannot tell a name holding "[slash]" from one
      // holding "/": only names that survive the round trip must be found.
      const std::string& name = big.Entries[i].Name;
      if (kovra::DecodeName(kovra::EncodeName(name)) == name && big.FindEntry(kovra::EncodeName(name)) > index) {
        std::abort();
      }
      try {
        readable[i] = big.ReadEntry(index);
        big.ExtractEntry(index, (out / "deep").string(), "", true, i % 2 == 0);
      } catch (const kovra::Error&) {
      }
    }
    try {
      big.Rebuild();
    } catch (const kovra::Error&) {
      readable.clear();  // an entry's data was not there to copy
    }
    try {
      big.Close();
    } catch (const kovra::Error&) {
    }
  }
  // Extraction stays inside out/deep.
  for (const auto& item : fs::directory_iterator(out)) {
    if (item.path().filename() != "deep") std::abort();
  }
  for (const auto& item : fs::directory_iterator(Scratch())) {
    auto name = item.path().filename();
    if (name != "in.big" && name != "out") std::abort();
  }
  if (!readable.empty()) {
    kovra::TfifaBIG again(input.string(), "fifa10");
    again.Open();
    for (const auto& [index, bytes] : readable) {
      if (index >= again.Entries.size() || again.ReadEntry(static_cast<int32_t>(index)) != bytes) std::abort();
    }
  }
  return 0;
}
