#pragma once
// What a command line asks for, checked before the run touches any file: a
// word beginning with "-" that is no option of its place, an unknown
// operation, an operation with too few or too many arguments, and anything
// after a script but program-wide options are problems, each said in one
// message naming the word (with the nearest known spelling) or the missing
// argument.
#include <string>

#include "driver/command_line.h"

namespace kovra {

enum class RunForm {
  NoArguments,  // options at most: the default script, or the usage
  Help,         // -h, -help, --help, -?
  Version,      // -version, --version
  Script,       // argument 1 is a script file
  Operation,    // argument 1 names an operation (-info included)
  Problem,
};

struct CommandLineCheck {
  RunForm form = RunForm::NoArguments;
  // For a problem: the message, e.g. "Unknown option '-preveiw'; did you
  // mean '-preview'?", and the operation's usage line when it is about an
  // operation's arguments (else "").
  std::string problem;
  std::string usageLine;
};

CommandLineCheck CheckCommandLine(const CommandLine& cmd);

// The known word nearest to `word` (a few letters typed wrong, swapped,
// missing or extra, or the start of it), case ignored; "" when none is near.
std::string NearestWord(const std::string& word, const std::vector<std::string>& known);

}  // namespace kovra
