// "-makeover <bigfile>": rewrites an archive compactly.
#include "archive/big_archive.h"
#include "driver/big_operation_support.h"
#include "driver/operation_list.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "platform/filesystem.h"

namespace kovra {

OperationOutcome RunMakeOver(Program& program) {
  std::string archive = program.Path(2);
  if (!FileExists(archive)) {
    program.Fatal("File not found: " + archive);
    return OperationOutcome::Continue;
  }
  RunLocks locks(program, {FolderOf(archive)}, RunAccess::Changing);
  TfifaBIG big(archive, "fifa10");
  big.Eventer = &program.Eventer;
  if (!OpenForOperation(program, big)) return OperationOutcome::Stop;
  program.Eventer.Event(&program, mkSection, "rewrite_big");
  RunThenClose(program, big, [&] { big.Rebuild(); });
  return OperationOutcome::Continue;
}

}  // namespace kovra
