// Recovery on disk: a folder holding a journal and the files it names, all
// cut from one input (input_files.h). Recovery, and the repair after a
// refusal, either raise kovra::Error or leave nothing to recover; either way
// nothing outside the folder is touched.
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
  // What every run does first, then what -fix does with a folder that
  // recovery refused. Whichever succeeds leaves no run to recover.
  bool done = false;
  try {
    kovra::RecoverInterruptedRuns(path);
    done = true;
  } catch (const kovra::Error&) {
  }
  if (!done) {
    try {
      kovra::RepairInterruptedRuns(path);
      done = true;
    } catch (const kovra::Error&) {
    }
  }
  if (done && kovra::HasInterruptedRuns(path)) std::abort();
  if (!SameFiles(kovra::fuzz::ReadFolder(neighbour), outside)) std::abort();
  std::vector<kovra::fuzz::InputFile> top = kovra::fuzz::ReadFolder(root);
  if (top.size() != 2) std::abort();
  return 0;
}
