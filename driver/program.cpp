/*
 * Runs the program from command line to exit code. Run checks the command line first, calls
 * RunChecked inside try blocks, then turns an interruption into its own exit code and prints the
 * log's name. RunChecked opens the log and sets up progress, the event hook and the interpreter,
 * then tries -info, a script and each matching operation in that order. EndWithStatistics prints
 * the summary, works out the exit code and writes the preview document when one was collected.
 */
#include "driver/program.h"

#include <exception>

#include "driver/command_line_check.h"
#include "driver/json_document.h"
#include "driver/operations.h"
#include "driver/preview_json.h"
#include "driver/startup.h"
#include "driver/usage.h"
#include "events/progress_library.h"
#include "events/progress_line.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/interruption.h"
#include "platform/native_path.h"
#include "platform/random.h"
#include "platform/scratch_folder.h"
#include "platform/system_text.h"
#include "platform/user_folders.h"
#include "script/scnparser.h"

namespace kovra {

Program::Program(std::vector<std::string> argv) : Cmd(std::move(argv)) {}

Program::~Program() = default;

int Program::Run() {
  // Checked before any file is touched: a word misspelled must not turn
  // into a run that does something else.
  const CommandLineCheck check = CheckCommandLine(Cmd);
  switch (check.form) {
    case RunForm::Help:
      ConsoleOut(UsageText() + MoreUsageText());
      return 0;
    case RunForm::Version:
      ConsoleOut(VersionLine() + kLineEnd);
      return 0;
    case RunForm::Problem:
      ConsoleError(check.problem + kLineEnd);
      if (!check.usageLine.empty()) ConsoleError("Usage: " + check.usageLine + kLineEnd);
      return 1;
    default: break;
  }
  // Standard output holds the document alone; what people read goes to
  // standard error, the last "Log:" line too.
  if (JsonRequested(*this)) ConsoleOutputToError();
  CatchInterruptions();
  // code stays 1 when RunChecked throws, which SayInterrupted then takes as abandoned.
  int code = 1;
  bool failed = false;
  try {
    code = RunChecked(check.form);
  } catch (const std::exception& e) {
    failed = true;
    // An interrupted run skips the error report; its interruption message below is what it says
    // instead.
    if (InterruptionExitCode() == 0) ReportUncaughtError(e.what());
  } catch (...) {
    failed = true;
    if (InterruptionExitCode() == 0) ReportUncaughtError("unknown failure");
  }
  if (InterruptionExitCode() != 0) {
    // A run asked to stop ends with the code that says by what, and says
    // whether it got to its commit.
    SayInterrupted(failed || code == 1);
    code = InterruptionExitCode();
  }
  ReleaseInterpreter(*this);
  Log.Close();
  // Printed after Log.Close, so the last line names the log file or says none was written.
  ConsoleOut((Log.FileName().empty() ? std::string("No log was written") : "Log: " + FullNativePath(Log.FileName())) + kLineEnd);
  RunEnded();
  return code;
}

int Program::RunChecked(RunForm form) {
  RandomSeedFromClock();
  FatFileName = "fifa.fat";
  // A log that cannot be opened only produces a warning; the run continues on the console.
  if (std::string problem = Log.OpenWherePossible(Cmd.ParamValue("log"), UserStateFolder()); !problem.empty()) {
    ConsoleOut("WARNING " + problem + "; the run goes on with the console only" + kLineEnd);
  }
  if (Cmd.ParamExists("showprogress")) LoadProgressBar(Eventer);
  if (!Cmd.ParamExists("noprogress")) Eventer.BindLine(MakeConsoleProgressLine(Eventer));
  // The preview document is created before the event hook below, so it sees every message from
  // then on.
  if (WritesPreviewJson(*this)) PreviewDocument = std::make_unique<PreviewJson>();
  // Each event goes to the log and, on a -preview -json run, through the document's Said filter.
  Eventer.OnEvent = [this](const void* sender, TMessageKind kind, const std::string& text) {
    Log.LogEvent(sender, kind, text);
    if (PreviewDocument) PreviewDocument->Said(kind, text);
  };
  Log.ConsoleEcho = true;
  SetUpInterpreter(*this);
  for (const std::string& folder : RemoveEndedScratchFolders()) {
    Note("Removed the scratch folder of an ended run: " + folder);
  }

  const std::string first = Cmd.Arg(1);
  if (form == RunForm::Operation && first == "-info") {
    ShowInfo(*this);
    ReleaseInterpreter(*this);
    Eventer.Shutdown();
    Log.Close();
    return 0;
  }

  // When RunScriptBranch handles the run, its exit code is returned here.
  if (std::optional<int> code = RunScriptBranch(*this, form)) return *code;

  if (form == RunForm::Operation) {
    for (const Operation& operation : Operations()) {
      if (!operation.matches(first)) continue;
      // Continue moves on to the next operation that matches first; Stop ends with 1; Finish ends
      // through EndWithStatistics.
      switch (operation.run(*this)) {
        case OperationOutcome::Continue: break;
        case OperationOutcome::Stop: return 1;
        case OperationOutcome::Finish: return EndWithStatistics();
      }
    }
  }

  // With no script run and no argument 1, the run shows usage and ends with 1.
  if (!ScriptRan && !Cmd.Has(1)) {
    ConsoleOut("Please specify a script file" + std::string(kLineEnd));
    ConsoleOut(UsageText() + MoreUsageText());
    Eventer.Shutdown();
    ReleaseInterpreter(*this);
    Log.Close();
    return 1;
  }
  return EndWithStatistics();
}

void Program::SayInterrupted(bool abandoned) {
  std::string text = "Interrupted (" + InterruptionName() + "): ";
  if (!abandoned) {
    text += "the run was completed first";
  } else {
    text += "nothing was changed";
    // The immediate commands that already ran are named as the exception to "nothing was changed".
    const std::vector<std::string> ran = Parser ? Parser->immediateCommands : std::vector<std::string>{};
    if (!ran.empty()) {
      text += " but by the immediate commands that already ran:";
      for (const std::string& command : ran) text += " \"" + command + "\"";
    }
  }
  if (Log.IsOpen()) {
    Log.ConsoleEcho = true;
    Log.LogLine(text);
  } else {
    ConsoleOut(text + kLineEnd);
  }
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
  // The code is 1 when any fatal message was counted or CheckVerdict is 1, else 2 when work was
  // skipped, else CheckVerdict; e.g. no fatals, verdict 0 and 3 skipped gives 2.
  const int code = Log.MessageCounts[mkFatal] > 0 || CheckVerdict == 1 ? 1 : Summary.skipped > 0 ? 2 : CheckVerdict;
  // Written after the code is known, since the document carries it as exit_code.
  if (PreviewDocument) WriteJsonDocument(PreviewDocument->Document(*this, code));
  return code;
}

void Program::ReportUncaughtError(const std::string& message) {
  ConsoleError("Error: " + message + "\n");
  Log.LogFileLine("     FATAL " + message);
  Log.Close();
}

}  // namespace kovra
