// Recovery on disk: a folder holding a journal and the files it names, all
// cut from one input (input_files.h). Recovery either raises kovra::Error or
// leaves nothing to recover; either way it never touches anything outside
// its folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "input_files.h"
#include "platform/error.h"
#include "transaction/journal_recovery.h"

namespace {

namespace fs = std::filesystem;

bool SameFiles(const std::vector<kovra::fuzz::InputFile>& a, const std::vector<kovra::fuzz::InputFile>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].bytes != b[i].bytes) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path root = kovra::fuzz::ScratchFolder("recovery");
  const fs::path folder = root / "game";
  // A neighbour of the folder, holding what a journal might name with "..".
  const fs::path neighbour = root / "beside";
  const std::vector<kovra::fuzz::InputFile> outside{{"fifa.fat", {1, 2, 3}}, {"zdata_00.big", {4, 5}}};
  kovra::fuzz::FillFolder(neighbour, outside);
  kovra::fuzz::FillFolder(folder, kovra::fuzz::CutInput(data, size));

  const std::string path = folder.string() + "/";
  bool recovered = true;
  try {
    kovra::RecoverInterruptedRuns(path);
  } catch (const kovra::Error&) {
    recovered = false;
  }
  if (recovered) {
    // Whatever was completed or undone is gone for good: a second look finds nothing.
    try {
      if (!kovra::RecoverInterruptedRuns(path).empty()) std::abort();
    } catch (const kovra::Error&) {
      std::abort();
    }
  }
  if (!SameFiles(kovra::fuzz::ReadFolder(neighbour), outside)) std::abort();
  std::vector<kovra::fuzz::InputFile> top = kovra::fuzz::ReadFolder(root);
  if (top.size() != 2) std::abort();
  return 0;
}
