#pragma once
// The program's run: start-up, dispatch between "-info", a script and the
// single operations, and the end with its exit code. Holds the program-wide
// state every operation works with.
#include <memory>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/command_line_check.h"
#include "driver/log.h"
#include "engine/run_summary.h"
#include "events/eventer.h"

namespace kovra {

class scnparser;
class PreviewJson;

class Program {
 public:
  explicit Program(std::vector<std::string> argv);
  ~Program();

  // Runs the whole program and returns its exit code. The command line is
  // checked first (driver/command_line_check.h): help and version print and
  // end with 0, a problem is said and ends with 1, before any file is
  // touched. Else 1 when the run reported a fatal error or an error ended
  // it (said on standard error and in the log), 2 when it finished but
  // skipped work it was asked for (Summary.skipped), else 0; 130, 143 or 129
  // when it was asked to stop (platform/interruption.h), after saying
  // whether it stopped before its commit or completed it. The last line
  // names the log file.
  int Run();
  // Writes the message of an error that ended the run to standard error and
  // to the log file (as a fatal line, without statistics).
  void ReportUncaughtError(const std::string& message);

  // Path(n) / DirPath(n): argument n with variables expanded, normalised as
  // a file path or (with a final delimiter) a folder path; "" for an empty one.
  std::string Path(int n);
  std::string DirPath(int n);

  void Fatal(const std::string& text) { Eventer.Event(this, mkFatal, text); }
  void Warning(const std::string& text) { Eventer.Event(this, mkWarning, text); }
  void Note(const std::string& text) { Eventer.Event(this, mkNote, text); }

  CommandLine Cmd;
  TLog Log;
  TEventer Eventer;
  std::string FatFileName = "fifa.fat";
  bool ScriptRan = false;
  // The script this run runs; "" for an operation.
  std::string ScriptFile;
  // What the run did and skipped; the interpreter and the engines count
  // into it. Each skipped piece is named by a warning where it was skipped.
  TRunSummary Summary;
  // What a checking operation (-verify) found, as an exit code: the run's
  // code unless a fatal error or a skip decides it.
  int CheckVerdict = 0;
  // The script interpreter, from start-up until it is released at the end.
  std::unique_ptr<scnparser> Parser;
  // The document of -preview -json being collected; none for other runs.
  std::unique_ptr<PreviewJson> PreviewDocument;

 private:
  // The run after the check, with the log opened; errors escape.
  int RunChecked(RunForm form);
  // Writes the statistics and returns the exit code.
  int EndWithStatistics();
  // The console's and the log's last word on a run asked to stop.
  void SayInterrupted(bool abandoned);
};

}  // namespace kovra
