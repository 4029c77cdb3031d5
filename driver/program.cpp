#include "driver/program.h"

#include "driver/operations.h"
#include "driver/startup.h"
#include "driver/usage.h"
#include "events/progress_library.h"
#include "events/progress_line.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/random.h"
#include "platform/scratch_folder.h"
#include "script/scnparser.h"

namespace kovra {

Program::Program(std::vector<std::string> argv) : Cmd(std::move(argv)) {}

Program::~Program() = default;

int Program::Run() {
  RandomSeedFromClock();
  FatFileName = "fifa.fat";
  try {
    Log.LogOpen();
  } catch (const Error&) {
    // Nothing has been done, so the run did not succeed.
    ConsoleOut("Failed opening log file!\r\n");
    return 1;
  }
  if (Cmd.ParamExists("showprogress")) LoadProgressBar(Eventer);
  if (!Cmd.ParamExists("noprogress")) Eventer.BindLine(MakeConsoleProgressLine(Eventer));
  Eventer.OnEvent = [this](const void* sender, TMessageKind kind, const std::string& text) {
    Log.LogEvent(sender, kind, text);
  };
  Log.ConsoleEcho = true;
  SetUpInterpreter(*this);
  for (const std::string& folder : RemoveEndedScratchFolders()) {
    Note("Removed the scratch folder of an ended run: " + folder);
  }

  const std::string first = Cmd.Arg(1);
  if (first == "-info") {
    ShowInfo(*this);
    ReleaseInterpreter(*this);
    Eventer.Shutdown();
    Log.Close();
    return 0;
  }

  if (std::optional<int> code = RunScriptBranch(*this)) return *code;

  bool recognised = false;
  for (const Operation& operation : Operations()) {
    if (!operation.matches(first)) continue;
    recognised = true;
    switch (operation.run(*this)) {
      case OperationOutcome::Continue: break;
      case OperationOutcome::Stop: return 1;
      case OperationOutcome::Finish: return EndWithStatistics();
    }
  }
  if (!recognised && !ScriptRan && Cmd.CountGiven() >= 2) Fatal("Unknown operation: " + first);

  if (!ScriptRan && !Cmd.Has(1)) {
    ConsoleOut("Please specify a script file\r\n");
    ConsoleOut(UsageText() + RunOptionsText());
    Eventer.Shutdown();
    ReleaseInterpreter(*this);
    Log.Close();
    return 1;
  }
  return EndWithStatistics();
}

int Program::EndWithStatistics() {
  // Said for every run that had file work to do, so that a run that skipped
  // part of it does not read as a success further up the console.
  if (!Summary.Empty() || (Parser && !Parser->tasks.empty())) {
    Eventer.Event(this, mkHeading, Summary.Text(Cmd.Preview() ? "Would be done: " : "Done: "));
  }
  if (Cmd.Preview()) Eventer.Event(this, mkHeading, "Preview only: nothing was changed");
  ReleaseInterpreter(*this);
  Eventer.Shutdown();
  Log.LogStatistics();
  if (Log.MessageCounts[mkFatal] > 0) return 1;
  return Summary.skipped > 0 ? 2 : 0;
}

void Program::ReportUncaughtError(const std::string& message) {
  ConsoleError("Error: " + message + "\n");
  Log.LogFileLine("     FATAL " + message);
  Log.Close();
}

}  // namespace kovra
