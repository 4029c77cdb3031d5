// "-depackbig <bigfile> <path>": extracts every entry of one archive.
#include "archive/big_archive.h"
#include "driver/big_operation_support.h"
#include "driver/operation_list.h"
#include "driver/preview_run.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "engine/task.h"
#include "platform/error.h"
#include "platform/filesystem.h"

namespace kovra {

namespace {

// The entries whose data can be read are counted as extracted; a name the
// extraction would refuse for safety is found only by the run.
OperationOutcome PreviewDepackBig(Program& program, const std::string& archive, const std::string& folder) {
  // A preview only reports the missing target folder and never creates it.
  if (!DirectoryExists(folder)) program.Eventer.Event(&program, mkDetail, "Would create " + folder);
  // Only the archive's folder is locked, and only for reading; the preview writes nothing.
  RunLocks locks(program, {FolderOf(archive)}, RunAccess::Reading);
  TfifaBIG big(archive, "fifa10");
  big.Eventer = &program.Eventer;
  if (!OpenForOperation(program, big)) return OperationOutcome::Stop;
  int64_t readable = 0;
  RunThenClose(program, big, [&] {
    for (int32_t i = 0; i < big.Count(); ++i) {
      // An empty reason means the entry's data can be read. Every other entry is warned about and
      // counted as skipped.
      if (std::string reason = big.UnreadableReason(i); !reason.empty()) {
        program.Warning("Would skip " + big.Entries[static_cast<size_t>(i)].Name + ": " + reason);
        program.Summary.Skip();
      } else {
        ++readable;
      }
    }
  });
  program.Eventer.Event(&program, mkDetail, "Would extract " + std::to_string(readable) + " entries of " + archive +
                                                " into " + folder);
  // Readable entries are counted as done under opExtract, the same kind the real run uses for
  // extracted ones.
  program.Summary.Done(opExtract, readable);
  return OperationOutcome::Finish;
}

}  // namespace

OperationOutcome RunDepackBig(Program& program) {
  std::string archive = program.Path(2);
  std::string folder = program.DirPath(3);
  // This check comes before the preview branch, so a missing archive is fatal in both cases.
  if (!FileExists(archive)) {
    program.Fatal(archive + " not found.");
    return OperationOutcome::Stop;
  }
  if (program.Cmd.Preview()) return PreviewDepackBig(program, archive, folder);
  // Only the real run makes a missing target folder. If that fails, the operation stops before the
  // archive is opened.
  if (!MakeMissingFolder(program, folder, folder + " not found. Trying to create...", "Failed to create: " + folder)) {
    return OperationOutcome::Stop;
  }

  // The target folder is not locked; only the archive's folder is, for reading.
  RunLocks locks(program, {FolderOf(archive)}, RunAccess::Reading);
  TfifaBIG big(archive, "fifa10");
  big.Eventer = &program.Eventer;  // its notes (an interrupted run undone) reach the log
  if (!OpenForOperation(program, big)) return OperationOutcome::Stop;
  bool decompress = program.Cmd.ParamExists("decompress");
  bool createPaths = program.Cmd.ParamExists("create_paths");
  program.Eventer.Event(&program, mkSection, "unpack");
  // ExtractAll's list of left-out entries comes back through RunThenClose.
  auto skipped = RunThenClose(program, big, [&] { return big.ExtractAll(folder, decompress, createPaths); });
  for (const TfifaBIG::TSkippedEntry& entry : skipped) program.Warning("Skipped " + entry.Name + ": " + entry.Reason);
  // Done is the entry count minus the skipped ones. For example, 120 entries with 3 skipped
  // records 117 extracted and 3 skipped.
  program.Summary.Done(opExtract, static_cast<int64_t>(big.Entries.size() - skipped.size()));
  program.Summary.Skip(static_cast<int64_t>(skipped.size()));
  return OperationOutcome::Finish;
}

}  // namespace kovra
