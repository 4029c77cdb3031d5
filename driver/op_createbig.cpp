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
#include "driver/run_unit.h"
#include "index/bh_path.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/path_helpers.h"
#include "script/scnparser.h"

namespace kovra {

namespace {

constexpr const char* kLooseId = "big01";

// An archive without entries, made as one run like any other.
OperationOutcome CreateEmpty(Program& program, const std::string& archive) {
  if (program.Cmd.Preview()) {
    program.Eventer.Event(&program, mkDetail, "Would create " + archive + ", empty");
    return OperationOutcome::Continue;
  }
  try {
    RunAsOneUnit(program, true, [&] {
      TfifaBIG big(archive, "fifa10");
      big.Eventer = &program.Eventer;
      big.CreateNew();
      big.WriteDirectory(true);
      big.Close();
    });
  } catch (const Error& e) {
    program.Fatal(e.what());
    return OperationOutcome::Stop;
  }
  return OperationOutcome::Continue;
}

}  // namespace

OperationOutcome RunCreateBig(Program& program) {
  const std::string archive = program.Path(2);
  const std::string files = program.Cmd.Has(3) ? program.Path(3) : std::string();
  if (IsFolderPath(archive)) {
    program.Fatal(archive + " is a folder: -createbig needs the name of the archive to make");
    return OperationOutcome::Stop;
  }
  const std::string folder = FolderOf(archive);
  if (!DirectoryExists(folder.empty() ? std::string(".") : folder)) {
    program.Fatal("Cannot create " + archive + ": the folder " + folder + " does not exist");
    return OperationOutcome::Stop;
  }
  // A preview plans into an archive that is only declared, never made.
  const bool preview = program.Cmd.Preview();
  RunLocks locks(program, {folder}, preview ? RunAccess::Reading : RunAccess::Changing);
  // What the file holds is not ours to replace.
  if (FileExists(archive)) {
    program.Fatal(archive + " already exists: -createbig makes a new archive and does not overwrite one");
    return OperationOutcome::Stop;
  }
  if (files.empty() || !program.Parser) return CreateEmpty(program, archive);

  // The archive is made inside the run, so that its undo removes it.
  std::vector<std::string> lines{"createbig " + archive + ", " + kLooseId};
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
  if (program.Parser->tasks.empty()) return CreateEmpty(program, archive);
  EngineSteps steps;
  steps.giveGame = false;
  steps.createFat = steps.createBh = false;
  RunEngine(program, steps);
  return OperationOutcome::Continue;
}

}  // namespace kovra
