// The operations on a whole current-generation game folder:
// "-depackfs <dir> <outdir>" unpacks it, "-createfs <dir> <files or folder>"
// makes a new one from files or a whole folder tree, "-fix <dir>" rebuilds
// its FAT and .bh files.
#include <string>
#include <vector>

#include "driver/big_operation_support.h"
#include "driver/engine_run.h"
#include "driver/folder_tree_tasks.h"
#include "driver/operation_list.h"
#include "driver/preview_run.h"
#include "driver/program.h"
#include "index/fat_file.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "script/scnparser.h"

namespace kovra {

namespace {

// Without the folder and its FAT there is no file system to plan into: the
// preview names the files the run would add.
OperationOutcome PreviewCreateFS(Program& program, const std::string& folder, const std::string& files) {
  SayPreviewLimit(program, "-createfs", "the files it would add; the run decides their archives");
  if (!DirectoryExists(folder)) program.Eventer.Event(&program, mkDetail, "Would create " + folder);
  RunLocks locks(program, {folder}, RunAccess::Reading);
  if (FileExists(folder + program.FatFileName)) {
    program.Fatal(folder + program.FatFileName + " already exists: a new file system is only made where none is");
    return OperationOutcome::Stop;
  }
  program.Eventer.Event(&program, mkDetail, "Would create " + folder + program.FatFileName);
  if (!program.Parser) return OperationOutcome::Continue;
  std::vector<std::string> lines{"mountfs " + folder, FshLine(program)};
  AddGameLine(program, lines);
  const bool tree = DirectoryExists(files);
  if (!tree) lines.push_back("-a *|c," + files);
  RunGeneratedLines(program, lines);
  if (tree) {
    try {
      RecordFolderTree(program, files, "", true, folder + program.FatFileName);
    } catch (const Error& e) {
      program.Fatal(e.what());
      return OperationOutcome::Stop;
    }
  }
  for (const TTask& task : program.Parser->tasks) {
    if (task.operation == opVoid) continue;
    program.Eventer.Event(&program, mkDetail, "Would add: " + task.bigName + " (" + task.fileDir + task.fileName + ")");
    program.Summary.Done(opAdd);
  }
  program.Eventer.Event(&program, mkDetail, "Would write " + program.FatFileName + " and the .bh files");
  return OperationOutcome::Continue;
}

}  // namespace


OperationOutcome RunDepackFS(Program& program) {
  const std::string game = program.DirPath(2);
  const std::string out = program.DirPath(3);
  if (!FileExists(game + program.FatFileName)) {
    program.Fatal(game + program.FatFileName + " not found");
    return OperationOutcome::Stop;
  }
  if (program.Cmd.Preview()) {
    if (!DirectoryExists(out)) program.Eventer.Event(&program, mkDetail, "Would create " + out);
  } else if (!MakeMissingFolder(program, out, "Directory " + out + " does not exist. Trying to create",
                                "Failed creating " + out)) {
    return OperationOutcome::Stop;
  }
  EngineSteps steps;
  steps.root = game;
  steps.giveGame = false;
  steps.mountBigs = steps.applyTasks = steps.createFat = steps.createBh = false;
  steps.unpackTo = out;
  steps.access = RunAccess::Reading;
  steps.decompress = program.Cmd.ParamExists("decompress");
  steps.createPaths = program.Cmd.ParamExists("create_paths");
  RunEngine(program, steps);
  return OperationOutcome::Finish;
}

OperationOutcome RunCreateFS(Program& program) {
  const std::string folder = program.DirPath(2);
  const std::string files = program.Path(3);
  if (program.Cmd.Preview()) return PreviewCreateFS(program, folder, files);
  if (!DirectoryExists(folder)) {
    // A new folder is what -createfs is often asked for: nothing to warn about.
    program.Eventer.Event(&program, mkNote, folder + " does not exist; it is created");
    try {
      CreateDirectories(folder);
    } catch (const Error& e) {
      program.Fatal("Error creating " + folder + ": " + e.what());
      return OperationOutcome::Stop;
    }
    if (!DirectoryExists(folder)) {
      program.Fatal("Failed to create directory: " + folder);
      return OperationOutcome::Finish;
    }
  }
  RunLocks locks(program, {folder}, RunAccess::Changing);
  // A game's own index is never replaced by an empty one.
  if (FileExists(folder + program.FatFileName)) {
    program.Fatal(folder + program.FatFileName + " already exists: a new file system is only made where none is");
    return OperationOutcome::Stop;
  }
  program.Eventer.Event(&program, mkHeading, "Creating filelist");
  std::vector<std::string> lines{"mountfs " + folder, FshLine(program)};
  // The new FAT takes the width of the game the run is for.
  AddGameLine(program, lines);
  // A folder is packed whole, each file under its path below it.
  const bool tree = DirectoryExists(files);
  if (!tree) lines.push_back("-a *|c," + files);
  RunGeneratedLines(program, lines);
  if (tree && program.Parser) {
    try {
      RecordFolderTree(program, files, "", true, folder + program.FatFileName);
    } catch (const Error& e) {
      program.Fatal(e.what());
      return OperationOutcome::Stop;
    }
  }

  EngineSteps steps;
  steps.root = program.Parser ? program.Parser->fsRoot : folder;
  steps.mountBigs = false;
  // The FAT is made by the run itself, so that its undo removes it.
  steps.newFileSystem = true;
  RunEngine(program, steps);
  return OperationOutcome::Continue;
}

OperationOutcome RunFix(Program& program) {
  const std::string folder = program.DirPath(2);
  // A run cut short is finished first, as far as it can be: the FAT may be
  // one of the files it had set aside.
  RunLocks locks(program, {folder}, program.Cmd.Preview() ? RunAccess::Reading : RunAccess::Repairing);
  // A missing FAT is rebuilt from the archives; a folder without any is not
  // a game folder.
  if (!FileExists(folder + program.FatFileName) && ListFiles(folder, "zdata_??.big").empty()) {
    program.Fatal(folder + ": " + program.FatFileName + " not found");
    return OperationOutcome::Stop;
  }
  std::vector<std::string> lines;
  AddGameLine(program, lines);
  RunGeneratedLines(program, lines);
  EngineSteps steps;
  steps.root = folder;
  steps.mountBigs = steps.applyTasks = false;
  steps.repairFat = true;
  steps.access = RunAccess::Repairing;
  RunEngine(program, steps);
  return OperationOutcome::Continue;
}

}  // namespace kovra
