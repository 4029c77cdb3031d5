// "-makeover <bigfile>": rewrites an archive compactly.
#include "archive/big_archive.h"
#include "driver/big_operation_support.h"
#include "driver/operation_list.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "driver/run_unit.h"
#include "platform/filesystem.h"

namespace kovra {

namespace {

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
    RunThenClose(program, big, [&] { PreviewMakeOver(program, big); });
    return OperationOutcome::Continue;
  }
  program.Eventer.Event(&program, mkSection, "rewrite_big");
  RunAsOneUnit(program, true, [&] { RunThenClose(program, big, [&] { big.Rebuild(); }); });
  return OperationOutcome::Continue;
}

}  // namespace kovra
