#pragma once
// The steps of a run that belong to the interpreter: setting it up with the
// configuration and banner, the "-info" listing and the script branch.
#include <optional>
#include <string>

#include "driver/command_line_check.h"

namespace kovra {

class Program;

// Creates the interpreter, reads the configuration, prints the banner and
// takes the current game's FAT file name.
void SetUpInterpreter(Program& program);
// Releases the interpreter (before the statistics are written).
void ReleaseInterpreter(Program& program);
// The "-info" listing.
void ShowInfo(Program& program);
// Runs a script when the command line names one (or the default script).
// Returns an exit code when the run must end at once, without statistics.
std::optional<int> RunScriptBranch(Program& program, RunForm form);
// The banner's first line, "Kovra v.5.3.10 [date] status", from the
// configuration alone (no log, no banner).
std::string VersionLine();

}  // namespace kovra
