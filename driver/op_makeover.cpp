// "-makeover <bigfile>": rewrites an archive compactly, and in the same run
// the indexes that describe it: the FAT records and .bh file of an archive
// in a game folder, the .bh file beside a loose archive.
#include <algorithm>
#include <memory>
#include <optional>

#include "archive/big_archive.h"
#include "driver/big_operation_support.h"
#include "driver/operation_list.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "driver/run_unit.h"
#include "index/bh_path.h"
#include "index/fat_exceptions.h"
#include "index/fat_file.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "script/scnparser.h"

namespace kovra {

namespace {

// The slot of the game folder's FAT that names `archive`, if it is in one.
std::optional<size_t> GameSlot(const TfifaFAT& fat, const std::string& archive) {
  const std::string folder = FolderOf(archive);
  for (size_t slot = 0; slot < fat.BigNames.size() && slot <= 0xFF; ++slot) {
    if (fat.UsableBigName(static_cast<int32_t>(slot)) && IsSameFile(folder + fat.BigNames[slot], archive)) return slot;
  }
  return std::nullopt;
}

std::string GameFatPath(const Program& program, const std::string& archive) {
  return FolderOf(archive) + program.FatFileName;
}

// The archive's records in the FAT take the place of its old ones (the
// archives stay in slot order); then the offset table beside it.
void RewriteGameIndexes(Program& program, TfifaBIG& big, TfifaFAT& fat, size_t slot) {
  const TGame game = program.Parser ? program.Parser->CurrentGame() : TGame{};
  std::vector<TFatEntry> records;
  for (int32_t j = 0; j < big.Count(); ++j) {
    TFatEntry entry;
    big.GetFatEntry(j, fat.RecordSize, entry);
    const TBigEntry& stored = big.Entries[static_cast<size_t>(j)];
    ApplyFatExceptions(game.fatexceptions, stored.Name, entry, stored.Size);
    entry.bigNumber = static_cast<uint8_t>(slot);
    records.push_back(entry);
  }
  std::vector<TFatEntry> entries = fat.Entries;
  std::erase_if(entries, [&](const TFatEntry& entry) { return entry.bigNumber == slot; });
  auto at = std::find_if(entries.begin(), entries.end(), [&](const TFatEntry& entry) { return entry.bigNumber > slot; });
  entries.insert(at, records.begin(), records.end());
  fat.Clear();
  for (const TFatEntry& entry : entries) fat.AddEntry(entry.bigNumber, entry);
  fat.Save();
  big.WriteOffsetTable(FolderOf(big.FileName) + BhFileNameFor(fat.BigNames[slot]));
}

// The .bh beside a loose archive, in the layout it has.
void RewriteLooseIndex(TfifaBIG& big, const std::string& bh) {
  char magic[4] = {};
  {
    FileStream file(bh, OpenMode::Read, Share::DenyNone);
    if (file.Size() >= 4) file.ReadExact(magic, 4);
  }
  if (std::string(magic, 4) == "BINF") big.WriteOffsetTable(bh);
  else big.MakeBH(bh);
}

// The game folder's FAT, loaded, and the archive's slot in it; none when
// the archive lies in no game folder or the FAT does not name it.
struct ArchiveInGame {
  std::unique_ptr<TfifaFAT> fat;
  size_t slot = 0;
};

std::optional<ArchiveInGame> FindArchiveInGame(Program& program, const std::string& archive) {
  const std::string fatPath = GameFatPath(program, archive);
  if (!FileExists(fatPath)) return std::nullopt;
  auto fat = std::make_unique<TfifaFAT>(fatPath, program.Parser ? program.Parser->CurrentGame().codename : std::string());
  fat->Eventer = &program.Eventer;
  fat->Load();
  const std::optional<size_t> slot = GameSlot(*fat, archive);
  if (!slot) return std::nullopt;
  return ArchiveInGame{std::move(fat), *slot};
}

// What describes the archive's offsets is rewritten with it, so that the
// game never reads a stale index.
void RewriteIndexes(Program& program, TfifaBIG& big, const std::string& archive) {
  if (std::optional<ArchiveInGame> game = FindArchiveInGame(program, archive)) {
    RewriteGameIndexes(program, big, *game->fat, game->slot);
    return;
  }
  const std::string bh = BhPathForArchive(archive);
  if (FileExists(bh)) RewriteLooseIndex(big, bh);
}

// The rewrite copies every entry: one whose data cannot be read stops it.
void PreviewMakeOver(Program& program, TfifaBIG& big) {
  uint64_t length = AlignUp(DirectorySize(big.Entries));
  for (int32_t i = 0; i < big.Count(); ++i) {
    if (std::string reason = big.UnreadableReason(i); !reason.empty()) {
      program.Fatal("The rewrite of " + big.FileName + " would fail: " + reason);
      return;
    }
    length += AlignUp(big.Entries[static_cast<size_t>(i)].Size);
  }
  program.Eventer.Event(&program, mkDetail,
                        "Would rewrite " + big.FileName + " without gaps: " + std::to_string(big.Entries.size()) +
                            " entries, " + std::to_string(length) + " bytes written, " + std::to_string(length) +
                            " bytes long (now " + std::to_string(big.Stream ? big.Stream->Size() : 0) + ")");
}

void PreviewIndexes(Program& program, const std::string& archive) {
  if (std::optional<ArchiveInGame> game = FindArchiveInGame(program, archive)) {
    program.Eventer.Event(&program, mkDetail,
                          "Would rewrite its records in " + game->fat->FileName + " and " +
                              BhFileNameFor(game->fat->BigNames[game->slot]));
    return;
  }
  const std::string bh = BhPathForArchive(archive);
  if (FileExists(bh)) program.Eventer.Event(&program, mkDetail, "Would rewrite " + bh);
}

}  // namespace

OperationOutcome RunMakeOver(Program& program) {
  std::string archive = program.Path(2);
  if (!FileExists(archive)) {
    program.Fatal("File not found: " + archive);
    return OperationOutcome::Continue;
  }
  const bool preview = program.Cmd.Preview();
  RunLocks locks(program, {FolderOf(archive)}, preview ? RunAccess::Reading : RunAccess::Changing);
  TfifaBIG big(archive, "fifa10");
  big.Eventer = &program.Eventer;
  if (!OpenForOperation(program, big)) return OperationOutcome::Stop;
  if (preview) {
    RunThenClose(program, big, [&] {
      PreviewMakeOver(program, big);
      PreviewIndexes(program, archive);
    });
    return OperationOutcome::Continue;
  }
  program.Eventer.Event(&program, mkSection, "rewrite_big");
  RunAsOneUnit(program, true, [&] {
    RunThenClose(program, big, [&] {
      big.Rebuild();
      RewriteIndexes(program, big, archive);
    });
  });
  return OperationOutcome::Continue;
}

}  // namespace kovra
