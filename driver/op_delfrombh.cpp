#include "archive/big_archive.h"
#include "driver/big_operation_support.h"
#include "driver/operation_list.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "driver/run_unit.h"
#include "index/bh_path.h"
#include "index/ng_bh_file.h"
#include "platform/error.h"
#include "platform/file_mask.h"
#include "platform/filesystem.h"

namespace kovra {

namespace {

// A preview clears the records in memory only and does not save the index.
void ClearMatchingRecords(Program& program, TfifaBIG& big, const std::string& mask, bool preview) {
  const std::string bhPath = BhPathForArchive(big.FileName);
  if (IsSameFile(bhPath, big.FileName)) throw Error(bhPath + " is the archive itself, not its .bh index");
  TNGBHFile bh(bhPath);
  bh.Load();

  int matched = 0;
  for (const TBigEntry& entry : big.Entries) {
    if (!MatchesMask(entry.Name, mask, MaskSyntax::WildcardsOnly)) continue;
    ++matched;
    if (preview) program.Eventer.Event(&program, mkDetail, "Would remove BH record: " + entry.Name);
    else program.Note("Removing BH record: " + entry.Name);
    if (!bh.DeleteRecord(entry.Name)) program.Warning("Record not found in BH: " + entry.Name);
  }
  if (matched == 0) program.Warning("No entries in BIG matched: " + mask);
  if (!preview) bh.Save();
}

}  // namespace

// "-delfrombh" <bigfile> <mask>: clears the .bh hashes of the archive's
// entries whose names match the mask, "*" and "?" only (a "[" is part of
// the name); the records keep their places.
// Errors opening the archive or reading the index are not caught here: they
// end the run with exit code 1.
OperationOutcome RunDeleteFromBH(Program& program) {
  const std::string archivePath = program.Path(2);
  if (archivePath.empty()) throw Error("-delfrombh needs the path of a .big file");
  const bool preview = program.Cmd.Preview();
  RunLocks locks(program, {FolderOf(archivePath)}, preview ? RunAccess::Reading : RunAccess::Changing);
  TfifaBIG big(archivePath, "fifa10");
  big.Eventer = &program.Eventer;  // its notes (an interrupted run undone) reach the log
  auto clear = [&] {
    RunThenClose(program, big, [&] {
      big.Open();
      ClearMatchingRecords(program, big, program.Cmd.Arg(3), preview);  // the mask as typed
    });
  };
  if (preview) clear();
  else RunAsOneUnit(program, true, clear);
  return OperationOutcome::Continue;
}

}  // namespace kovra
