// Mounting: the game folder's index and archives, and the loose archives.
#include <limits>
#include <map>

#include "engine/qvs.h"
#include "index/fat_hash.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "transaction/journal_recovery.h"

namespace kovra {

namespace {

constexpr size_t kNextGenerationSlots = 8;
// The loose archives' code only selects the width of FAT hashes.
constexpr const char* kLooseGameCode = "fifa10";

int32_t ProgressValue(size_t value) {
  return static_cast<int32_t>(std::min<size_t>(value, std::numeric_limits<int32_t>::max()));
}

// The highest archive number a FAT record can hold: 7 bits in 12-byte
// records, 8 bits in 20-byte ones.
size_t FatSlotLimit(int32_t recordSize) { return recordSize == kFatSmallRecordSize ? 128 : 256; }

}  // namespace

TQVS::TQVS(std::string rootDir) : RootDir(std::move(rootDir)) {}

TQVS::~TQVS() {
  // Task data may be temporary files: close them before TempFiles removes them.
  for (TTaskArray& list : BigTasks) FreeData(list);
  for (TTaskArray& list : MountedBigTasks) FreeData(list);
}

void TQVS::SayProgress(size_t current, size_t total, std::string_view item) {
  if (Eventer) Eventer->Progress(ProgressValue(current), ProgressValue(total), item);
}

std::string TQVS::SlotName(size_t slot) const {
  if (Fat && slot < Fat->BigNames.size()) return Fat->BigNames[slot];
  return "data" + std::to_string(slot) + ".big";
}

void TQVS::ResizeSlots(size_t count) {
  Bigs.resize(count);
  BigTasks.resize(count);
  BigState.assign(count, SlotState::Missing);
  Changed.assign(count, false);
}

void TQVS::OpenSlot(size_t slot, const std::string& path, const std::string& shownName,
                    const std::string& failureName) {
  auto big = std::make_unique<TfifaBIG>(path, Game.codename);
  big->Eventer = Eventer;
  Say(mkNote, shownName);
  try {
    big->Open();
    // A damaged directory would rebuild the FAT from what is left of it: the
    // archive is left alone and its FAT records are kept.
    if (!big->Damage().empty()) throw Error("the directory of " + big->FileName + " " + big->Damage());
    Bigs[slot] = std::move(big);
    BigState[slot] = SlotState::Open;
  } catch (const FileHeldError& e) {
    // Another program has it open: whatever this run does would race it.
    Fail("Error opening " + failureName + ": " + e.what());
    BigState[slot] = SlotState::Unavailable;
  } catch (const Error& e) {
    const std::string text = "Error opening " + failureName + ": " + e.what();
    if (slot == 0) Say(mkNote, text + " (as usual)");
    else Say(mkWarning, text);
    MarkFailed(slot, e.what());
  }
}

void TQVS::MarkFailed(size_t slot, const std::string& reason) {
  // The file is there: it must never be created anew over what it holds,
  // nor may its tasks or new files go elsewhere.
  BigState[slot] = SlotState::Failed;
  if (OpenFailures.size() <= slot) OpenFailures.resize(slot + 1);
  OpenFailures[slot] = reason;
}

void TQVS::WarnAboutRecordWidth(const TfifaFAT& fat) {
  if (Game.codename.empty()) return;
  const int32_t gameWidth = FatRecordSize(Game.codename);
  if (gameWidth == fat.RecordSize) return;
  Say(mkWarning, FatFileName + " has " + std::to_string(fat.RecordSize) + "-byte records where " + Game.codename +
                     " uses " + std::to_string(gameWidth) + "-byte ones: the name hashes follow the file's records");
}

void TQVS::CompleteInterruptedRuns() {
  for (const std::string& line : RecoverInterruptedRuns(RootDir)) Say(mkNote, line);
}

void TQVS::Mount() {
  if (RootDir.empty()) {
    Mounted = false;
    Say(mkNote, "No_file_system mode");
    return;
  }
  Say(mkHeading, "Mounting FS at '" + RootDir + "'");
  CompleteInterruptedRuns();
  const std::string fatPath = RootDir + FatFileName;
  const bool fatPresent = FileExists(fatPath);
  if (!fatPresent && !RebuildUnreadableFat && !NewFileSystem) {
    Mounted = false;
    Say(mkNote, "No file system found");
    return;
  }
  Say(mkSection, "mount");
  Say(mkDetail, "Loading " + FatFileName);
  auto fat = std::make_unique<TfifaFAT>(fatPath, Game.codename);
  fat->Eventer = Eventer;
  if (!fatPresent && NewFileSystem) {
    Say(mkNote, "A new " + FatFileName + " is made in " + RootDir);
    fat->SetEmpty();
  } else if (!fatPresent) {
    Say(mkWarning, FatFileName + " is missing: it is rebuilt from the archives in " + RootDir);
    fat->SetEmpty();
  } else {
    try {
      fat->Load();
    } catch (const Error& e) {
      // A FAT that another program holds is not ours to replace.
      if (!RebuildUnreadableFat || IsFileHeld(fatPath)) throw;
      Say(mkWarning, FatFileName + " cannot be read (" + e.what() + "): it is rebuilt from the archives in " + RootDir);
      fat->SetEmpty();
    }
  }
  WarnAboutRecordWidth(*fat);
  Fat = std::move(fat);
  LoadedFatEntries = Fat->Entries;

  const size_t n = Fat->BigNames.size();
  ResizeSlots(n);
  SayProgress(1, n + 1);
  Say(mkDetail, "Loading zdata_xx.big");
  const size_t slotLimit = FatSlotLimit(Fat->RecordSize);
  for (size_t i = 0; i < n; ++i) {
    const std::string& name = Fat->BigNames[i];
    if (!Fat->UsableBigName(static_cast<int32_t>(i))) {
      // The FAT's loader has named the problem; the slot is left alone.
      BigState[i] = SlotState::Unavailable;
    } else if (i >= slotLimit) {
      Say(mkWarning, "Ignoring " + name + ": archive number " + std::to_string(i) + " cannot be stored in " +
                         FatFileName);
      BigState[i] = SlotState::Unavailable;
    } else if (FileExists(RootDir + name)) {
      OpenSlot(i, RootDir + name, name, name);
    }
    SayProgress(i + 2, n + 1);
  }
  Mounted = true;
}

void TNGQVS::Mount() {
  if (RootDir.empty()) {
    Mounted = false;
    Say(mkNote, "No_file_system mode");
    return;
  }
  Say(mkHeading, "Mounting FS at '" + RootDir + "'");
  CompleteInterruptedRuns();
  if (!FileExists(RootDir + "data0.big")) {
    Mounted = false;
    Say(mkNote, "No file system found");
    return;
  }
  Say(mkSection, "mount");
  ResizeSlots(kNextGenerationSlots);
  SayProgress(1, kNextGenerationSlots + 1);
  Say(mkDetail, "Loading dataX.big");
  for (size_t n = 0; n < kNextGenerationSlots; ++n) {
    const std::string name = "data" + std::to_string(n) + ".big";
    const std::string path = RootDir + name;
    if (FileExists(path)) OpenSlot(n, path, path, name);
    SayProgress(n + 2, kNextGenerationSlots + 1);
  }
  Mounted = true;
}

void TQVS::MountBigs(const TBigMountArray& mounts) {
  Say(mkHeading, "Mounting BIGs");
  if (mounts.empty()) return;
  MountedBigs.resize(mounts.size());
  MountedBigTasks.resize(mounts.size());
  for (size_t k = 0; k < mounts.size(); ++k) {
    const TBigMount& mount = mounts[k];
    auto big = std::make_unique<TfifaBIG>(mount.fileName, kLooseGameCode);
    big->Eventer = Eventer;
    big->Id = mount.bigId;
    if (mount.create == 1) {
      if (!Preview) Say(mkDetail, "Creating " + mount.fileName);
      // The script checked that the file was absent; it may have appeared
      // since, and what it holds now is not ours to truncate.
      if (FileExists(mount.fileName)) {
        Fail("Error creating " + mount.fileName + ": the file already exists");
        continue;
      }
      if (Preview) {
        // Empty and without a file: the preview plans into it as into the new one.
        Say(mkDetail, "Would create " + mount.fileName);
        MountedBigs[k] = std::move(big);
        continue;
      }
      if (const std::string folder = ExtractFilePath(mount.fileName); !folder.empty() && !DirectoryExists(folder)) {
        Fail("Error creating " + mount.fileName + ": the folder " + folder + " does not exist");
        continue;
      }
      try {
        big->CreateNew();
        // A valid empty archive even when none of its tasks can be applied.
        big->WriteDirectory(true);
        MountedBigs[k] = std::move(big);
      } catch (const Error& e) {
        Fail("Error creating " + mount.fileName + ": " + e.what());
      }
    } else {
      Say(mkDetail, "Opening " + mount.fileName);
      try {
        big->Open();
        MountedBigs[k] = std::move(big);
      } catch (const FileHeldError& e) {
        Fail("Error opening " + mount.fileName + ": " + e.what());
      } catch (const Error& e) {
        // Only a task for it makes this a failure of the run (planning).
        Say(mkWarning, "Error opening " + mount.fileName + ": " + e.what());
        unopenedLoose_.emplace_back(mount.bigId, "Error opening " + mount.fileName + ": " + e.what());
      }
    }
  }
  RefuseSecondNames();
}

void TQVS::RefuseSecondNames() {
  std::map<FileIdentity, std::string> mounted;
  for (const auto& big : Bigs) {
    if (!big) continue;
    if (const std::optional<FileIdentity> identity = IdentityOf(big->FileName)) mounted.emplace(*identity, big->FileName);
  }
  for (auto& big : MountedBigs) {
    if (!big) continue;
    const std::optional<FileIdentity> identity = IdentityOf(big->FileName);
    if (!identity) continue;  // made by this run
    auto [first, added] = mounted.emplace(*identity, big->FileName);
    if (added) continue;
    // Two names would have the run change one file twice, each change unaware of the other.
    const std::string other = first->second == big->FileName ? "already mounted" : first->second + " by another name";
    Fail("Error opening " + big->FileName + ": it is " + other + ", and an archive is mounted once in a run");
    big.reset();
  }
}

bool TQVS::Finish() {
  if (finished_) return true;
  finished_ = true;
  bool ok = true;
  auto close = [&](std::unique_ptr<TfifaBIG>& big) {
    if (!big) return;
    try {
      big->Close();
    } catch (const Error& e) {
      Fail("Error closing " + big->FileName + ": " + e.what());
      ok = false;
    }
  };
  for (auto& big : Bigs) close(big);
  for (auto& big : MountedBigs) close(big);
  return ok;
}

}  // namespace kovra
