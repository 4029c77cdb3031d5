// "-createbig <bigfile> [<file or folder>]": creates a new archive, with
// the files a mask names (each under its own name) or with a whole folder
// tree (each file under its path below the folder, "/" between folders).
// The files go in through the engine, as a script's additions do.
#include <string>
#include <vector>

#include "archive/big_archive.h"
#include "driver/engine_run.h"
#include "driver/folder_tree_tasks.h"
#include "driver/operation_list.h"
#include "driver/preview_run.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "index/bh_path.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/path_helpers.h"
#include "script/scnparser.h"

namespace kovra {

namespace {

constexpr const char* kLooseId = "big01";

}  // namespace

OperationOutcome RunCreateBig(Program& program) {
  const std::string archive = program.Path(2);
  const std::string files = program.Cmd.Has(3) ? program.Path(3) : std::string();
  if (IsFolderPath(archive)) {
    program.Fatal(archive + " is a folder: -createbig needs the name of the archive to make");
    return OperationOutcome::Stop;
  }
  if (const std::string folder = ExtractFilePath(archive); !folder.empty() && !DirectoryExists(folder)) {
    program.Fatal("Cannot create " + archive + ": the folder " + folder + " does not exist");
    return OperationOutcome::Stop;
  }
  // A preview plans into an archive that is only declared, never made.
  const bool preview = program.Cmd.Preview();
  RunLocks locks(program, {FolderOf(archive)}, preview ? RunAccess::Reading : RunAccess::Changing);
  // What the file holds is not ours to replace.
  if (FileExists(archive)) {
    program.Fatal(archive + " already exists: -createbig makes a new archive and does not overwrite one");
    return OperationOutcome::Stop;
  }
  if (!preview) {
    try {
      TfifaBIG big(archive, "fifa10");
      big.Eventer = &program.Eventer;  // its notes (an interrupted run undone) reach the log
      big.CreateNew();
      big.WriteDirectory(true);
      big.Close();
    } catch (const Error& e) {
      program.Fatal(e.what());
      return OperationOutcome::Stop;
    }
  }
  if (files.empty() || !program.Parser) {
    if (preview) program.Eventer.Event(&program, mkDetail, "Would create " + archive + ", empty");
    return OperationOutcome::Continue;
  }

  std::vector<std::string> lines{(preview ? "createbig " : "mountbig ") + archive + ", " + kLooseId};
  const bool tree = DirectoryExists(files);
  if (!tree) lines.push_back("-a *, " + files + ", " + kLooseId);
  RunGeneratedLines(program, lines);
  if (tree) {
    try {
      RecordFolderTree(program, files, kLooseId, false, archive);
    } catch (const Error& e) {
      program.Fatal(e.what());
      return OperationOutcome::Stop;
    }
  }
  if (program.Parser->tasks.empty()) {
    if (preview) program.Eventer.Event(&program, mkDetail, "Would create " + archive + ", empty");
    return OperationOutcome::Continue;
  }
  EngineSteps steps;
  steps.giveGame = false;
  steps.createFat = steps.createBh = false;
  RunEngine(program, steps);
  return OperationOutcome::Continue;
}

}  // namespace kovra
