// A whole game folder cut from one input (input_files.h): the FAT, archives
// and .bh files. Mounting, listing and rebuilding the indexes either raise
// kovra::Error or work; a rebuilt FAT always loads again.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/qvs.h"
#include "index/fat_file.h"
#include "input_files.h"
#include "platform/error.h"
#include "transaction/transaction.h"

namespace {

namespace fs = std::filesystem;

kovra::TGame GameFor(const uint8_t* data, size_t size) {
  kovra::TGame game;
  // Both record widths, whatever the FAT's own width is.
  game.codename = size > 0 && (data[0] & 1) ? "fifa08demo" : "fifa10";
  game.title = game.codename;
  game.fatFilename = "fifa.fat";
  kovra::TFatException exception;
  exception.match = "*.o";
  exception.size = 75920;
  exception.compression = 0;
  game.fatexceptions.push_back(exception);
  return game;
}

void MountListAndRebuild(kovra::TQVS& engine, bool rebuild) {
  engine.Mount();
  engine.ListFiles(true);
  engine.ListFiles(false);
  if (rebuild) {
    kovra::Transaction transaction;
    {
      kovra::TransactionScope scope(transaction);
      engine.CreateFat();
      engine.CreateBhFiles();
    }
    transaction.Commit();
  }
  engine.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path folder = kovra::fuzz::ScratchFolder("mount") / "game";
  kovra::fuzz::FillFolder(folder, kovra::fuzz::CutInput(data, size));
  const std::string root = folder.string() + "/";
  const kovra::TGame game = GameFor(data, size);

  bool rebuilt = false;
  try {
    kovra::TQVS engine(root);
    engine.Game = game;
    engine.WorkerThreads = 1;
    MountListAndRebuild(engine, true);
    rebuilt = engine.Mounted;
  } catch (const kovra::Error&) {
  }
  if (rebuilt) {
    kovra::TfifaFAT fat(root + "fifa.fat", game.codename);
    try {
      fat.Load();
    } catch (const kovra::Error&) {
      std::abort();
    }
  }
  try {
    kovra::TNGQVS engine(root);
    engine.Game = game;
    MountListAndRebuild(engine, false);
  } catch (const kovra::Error&) {
  }
  return 0;
}
