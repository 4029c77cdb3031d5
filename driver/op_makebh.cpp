#include "archive/big_archive.h"
#include "driver/big_operation_support.h"
#include "driver/operation_list.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "driver/run_unit.h"
#include "index/bh_path.h"
#include "platform/error.h"

namespace kovra {

// "-makebh" <bigfile>: writes the next-generation .bh index beside an archive.
// Errors are not caught here: they end the run with exit code 1.
OperationOutcome RunMakeBH(Program& program) {
  const std::string archivePath = program.Path(2);
  if (archivePath.empty()) throw Error("-makebh needs the path of a .big file");
  const bool preview = program.Cmd.Preview();
  RunLocks locks(program, {FolderOf(archivePath)}, preview ? RunAccess::Reading : RunAccess::Changing);
  TfifaBIG big(archivePath, "fifa10");
  big.Eventer = &program.Eventer;  // its notes (an interrupted run undone) reach the log
  if (preview) {
    RunThenClose(program, big, [&] {
      big.Open();
      program.Eventer.Event(&program, mkDetail, "Would write " + BhPathForArchive(archivePath) + " for the " +
                                                    std::to_string(big.Entries.size()) + " entries of " + archivePath);
    });
    return OperationOutcome::Continue;
  }
  RunAsOneUnit(program, true, [&] {
    RunThenClose(program, big, [&] {
      big.Open();
      big.MakeBH(BhPathForArchive(archivePath));
    });
  });
  return OperationOutcome::Continue;
}

}  // namespace kovra
