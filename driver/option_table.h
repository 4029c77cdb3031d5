#pragma once
// What the command line may hold: the program-wide options, which any run
// takes (before or after the script or the operation), and each operation
// with its arguments and its own options. The checks of the command line
// (driver/command_line_check.h), its lookups (driver/command_line.h) and the
// second section of the usage text are all made from these tables, so a new
// option or operation is one more row here.
#include <string>
#include <vector>

namespace kovra {

struct OptionRule {
  const char* name;      // as typed, with its leading "-": "-preview", "-gametype"
  const char* value;     // the value's placeholder after "=" ("<code>"), or nullptr: no value
  const char* help;      // one line for the usage text
};

struct OperationRule {
  std::vector<const char*> names;      // "-r", "-a", ...; a name ending in ":" takes a number after it
  std::vector<const char*> arguments;  // in order; the first `required` must be given
  int required;
  // The names of this operation's own options (OperationOptions()), and
  // kJsonOption for one that writes its own document with it.
  std::vector<const char*> options;
  const char* help;                    // one line for the usage text
};

// Options every run takes.
const std::vector<OptionRule>& ProgramOptions();
// Options that only some operations take ("-c", "-decompress", ...).
const std::vector<OptionRule>& OperationOptions();
// Every operation, "-info" included.
const std::vector<OperationRule>& OperationRules();

// The program-wide option that asks for a JSON document (docs/json.md). An
// operation that lists it writes its own document; with -preview any other
// run writes the preview's; everywhere else it is refused before the run.
inline constexpr const char* kJsonOption = "-json";
bool WritesJsonDocument(const OperationRule& rule);

// The words that print the usage, and those that print the version line.
bool IsHelpWord(const std::string& word);
bool IsVersionWord(const std::string& word);

// The option whose name `word` spells (whole word, letter case ignored,
// "=value" after the name of an option that takes one), or nullptr. Looks in
// ProgramOptions() and OperationOptions().
const OptionRule* FindOption(const std::string& word);
// The operation `word` names exactly (with its number for "-a:N"), or nullptr.
const OperationRule* FindOperation(const std::string& word);

// "kovra -r <CG FS dir or bigfile> [<intname>] <filename> [-c]" for the
// operation named `name`, with the program's name as this system spells it.
std::string OperationUsageLine(const OperationRule& rule, const std::string& name);

}  // namespace kovra
