/*
 * Runs the engine steps in preview mode: it mounts, processes the parser's tasks when asked, and
 * has the engine report the tasks, index rebuilds and unpacking instead of doing them, handing its
 * findings to the preview document when one is being collected.
 */
#include "driver/preview_run.h"

#include "driver/preview_json.h"
#include "driver/program.h"
#include "engine/qvs.h"
#include "script/scnparser.h"

namespace kovra {

void PreviewEngineRun(Program& program, const EngineSteps& steps) {
  // Shared locks: a preview must not wait for, or hold up, other readers.
  RunLocks locks(program, RunFolders(program, steps), RunAccess::Reading);
  scnparser* parser = program.Parser.get();
  TQVS engine(steps.root);
  engine.Preview = true;
  MountForRun(program, steps, engine);
  // Without a parser, or with applyTasks off, no tasks are processed; the index and unpack reports
  // still run.
  if (steps.applyTasks && parser) {
    engine.ProcessTasks(parser->tasks);
    engine.ReportTasks();
  }
  engine.ReportIndexes(steps.createFat, steps.createBh);
  if (!steps.unpackTo.empty()) engine.ReportUnpack(steps.unpackTo);
  if (program.PreviewDocument) program.PreviewDocument->TakeEngineReport(engine);
  engine.Finish();
  StopOnFailures(engine);
}

void SayPreviewLimit(Program& program, const std::string& operation, const std::string& what) {
  program.Note("The preview of " + operation + " lists only " + what);
}

}  // namespace kovra
