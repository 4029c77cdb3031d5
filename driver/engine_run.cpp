#include "driver/engine_run.h"

#include "driver/program.h"
#include "engine/qvs.h"
#include "script/scnparser.h"

namespace kovra {

void RunEngineAfterScript(Program& program) {
  scnparser& parser = *program.Parser;
  TQVS engine(parser.fsRoot);
  engine.Eventer = &program.Eventer;
  // The game current at the end of the script; the FAT's file name is the
  // one taken before the script ran.
  engine.Game = parser.CurrentGame();
  engine.FatFileName = program.FatFileName;
  engine.Mount();
  engine.MountBigs(parser.mounts);
  engine.ProcessTasks(parser.tasks);
  engine.ApplyTasks();
  engine.CreateFat();
  if (parser.bhEnabled) engine.CreateBhFiles();
  engine.Finish();
}

}  // namespace kovra
