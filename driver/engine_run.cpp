#include "driver/engine_run.h"

#include "driver/free_space_option.h"
#include "driver/preview_run.h"
#include "driver/program.h"
#include "driver/run_unit.h"
#include "engine/qvs.h"
#include "transaction/transaction.h"
#include "platform/error.h"
#include "platform/interruption.h"
#include "script/scnparser.h"

namespace kovra {

void StopOnFailures(const TQVS& engine) {
  if (engine.Failures.empty()) return;
  throw Error("Nothing was changed: the run was abandoned for " +
              (engine.Failures.size() == 1 ? std::string("the reason") : std::to_string(engine.Failures.size()) +
                                                                            " reasons") +
              " above");
}

void MountForRun(Program& program, const EngineSteps& steps, TQVS& engine) {
  scnparser* parser = program.Parser.get();
  engine.Eventer = &program.Eventer;
  engine.Summary = &program.Summary;
  // The game current now, after any "gametype" line; the FAT's file name is
  // the one taken before any line ran. The game is known before mounting,
  // so archives and the FAT agree on the width of name hashes.
  if (steps.giveGame && parser) engine.Game = parser->CurrentGame();
  engine.FatFileName = program.FatFileName;
  engine.RebuildUnreadableFat = steps.repairFat;
  engine.NewFileSystem = steps.newFileSystem;
  engine.FreeSpacePercent = FreeSpacePercent(program);
  engine.NoteTakeOvers = steps.noteTakeOvers;
  engine.Mount();
  if (steps.mountBigs && parser) engine.MountBigs(parser->mounts);
  StopOnFailures(engine);
}

std::vector<std::string> RunFolders(const Program& program, const EngineSteps& steps) {
  // No root is no game folder, not the current folder: a run on loose
  // archives locks their folders only.
  std::vector<std::string> folders;
  if (!steps.root.empty()) folders.push_back(steps.root);
  if (steps.mountBigs && program.Parser) {
    for (const TBigMount& mount : program.Parser->mounts) folders.push_back(FolderOf(mount.fileName));
  }
  for (const std::string& path : steps.removeAtCommit) folders.push_back(FolderOf(path));
  return folders;
}

namespace {

void RunEngineSteps(Program& program, const EngineSteps& steps) {
  scnparser* parser = program.Parser.get();
  TQVS engine(steps.root);
  MountForRun(program, steps, engine);
  ThrowIfInterrupted();
  if (steps.applyTasks && parser) {
    engine.ProcessTasks(parser->tasks);
    ThrowIfInterrupted();
    engine.ApplyTasks();
    StopOnFailures(engine);
  }
  ThrowIfInterrupted();
  if (steps.createFat) engine.CreateFat();
  ThrowIfInterrupted();
  if (steps.createBh) engine.CreateBhFiles();
  ThrowIfInterrupted();
  if (!steps.unpackTo.empty()) engine.Unpack(steps.unpackTo, steps.decompress, steps.createPaths);
  engine.Finish();
  StopOnFailures(engine);
  if (Transaction* transaction = CurrentTransaction()) {
    for (const std::string& path : steps.removeAtCommit) transaction->RemoveAtCommit(path);
    for (const EngineSteps::RecordFile& file : steps.recordFiles) {
      transaction->KeepInHistoryRecord(file.folder, file.name, file.bytes);
    }
  }
}

}  // namespace

void RunEngine(Program& program, const EngineSteps& steps) {
  ThrowIfInterrupted();
  if (program.Cmd.Preview()) {
    PreviewEngineRun(program, steps);
    return;
  }
  RunLocks locks(program, RunFolders(program, steps), steps.access);
  // The files the run changes are put in place together at its end; until
  // then a journal beside them lets the next run undo a run cut short.
  RunAsOneUnit(program, steps.access != RunAccess::Reading, [&] { RunEngineSteps(program, steps); });
}

void RunEngineAfterScript(Program& program) {
  EngineSteps steps;
  steps.root = program.Parser->fsRoot;
  steps.createBh = program.Parser->bhEnabled;
  RunEngine(program, steps);
}

std::string FshLine(const Program& program) {
  const std::string mode = program.Cmd.ParamValue("fshhashing");
  return "fshhashing " + (mode.empty() ? std::string("random_only") : mode);
}

void AddGameLine(const Program& program, std::vector<std::string>& lines) {
  const std::string game = program.Cmd.ParamValue("gametype");
  if (!game.empty()) lines.push_back("gametype " + game);
}

void RunGeneratedLines(Program& program, std::vector<std::string>& lines) {
  if (program.Parser) program.Parser->RunLines(lines);
}

}  // namespace kovra
