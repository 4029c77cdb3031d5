// The operations on files inside a game folder or one archive. Each writes
// the script lines a modder would write, runs them, and drives the engine:
//   "-e <target> <intname> [<extname>]", "-del <target> <intname>",
//   "-r", "-a", "-ar", "-a:N", "-ar:N" <target> [<intname>] <file> [-c].
#include <string>
#include <vector>

#include "driver/engine_run.h"
#include "driver/operation_list.h"
#include "driver/program.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "platform/system_text.h"
#include "script/scnparser.h"

namespace kovra {

namespace {

constexpr const char* kLooseId = "big01";

// The operation word of the lines: ":" becomes "|", so "-a:5" reads "-a|5".
std::string OperationWord(const Program& program) {
  std::string word = program.Cmd.Arg(1);
  for (char& c : word) {
    if (c == ':') c = '|';
  }
  return word;
}

// `changes` false: the run only reads (extraction).
void RunLinesAndEngine(Program& program, std::vector<std::string>& lines, bool changes) {
  RunGeneratedLines(program, lines);
  EngineSteps steps;
  steps.root = program.Parser ? program.Parser->fsRoot : std::string();
  steps.createFat = steps.createBh = changes;
  steps.access = changes ? RunAccess::Changing : RunAccess::Reading;
  RunEngine(program, steps);
}

}  // namespace

OperationOutcome RunExtractOrDelete(Program& program) {
  const bool extract = program.Cmd.Arg(1) == "-e";
  const std::string target = program.Path(2);
  const std::string op = OperationWord(program);
  const std::string name = program.Cmd.Arg(3);
  // The output name is optional: an option in its place is no name.
  std::string out = program.Cmd.Arg(4);
  if (!out.empty() && out[0] == '-' && (program.Cmd.ParamExists("decompress") || program.Cmd.ParamExists("create_paths"))) {
    out.clear();
  }
  std::vector<std::string> lines{FshLine(program)};
  AddGameLine(program, lines);
  bool found = false;
  if (FileExists(target + program.FatFileName)) {
    found = true;
    lines.push_back("mountfs " + target);
    lines.push_back(extract ? op + " " + name + "," + out : op + " " + name);
  }
  if (FileExists(target)) {
    found = true;
    lines.push_back("mountbig " + target + ", " + kLooseId);
    lines.push_back(extract ? op + " " + name + "," + out + "," + kLooseId : op + " " + name + ", " + kLooseId);
  }
  if (!found) {
    program.Fatal("Nothing found at " + target);
    return OperationOutcome::Stop;
  }
  if (extract && program.Parser) {
    // As -depackfs takes them.
    program.Parser->extractDecompress = program.Cmd.ParamExists("decompress");
    program.Parser->extractCreatePaths = program.Cmd.ParamExists("create_paths");
  }
  RunLinesAndEngine(program, lines, !extract);
  return OperationOutcome::Continue;
}

OperationOutcome RunAddOrReplace(Program& program) {
  const std::string target = program.Path(2);
  const std::string op = OperationWord(program);
  std::string inner = "*";
  std::string file;
  if (program.Cmd.Has(4)) {
    inner = program.Parser ? program.Parser->ExpandVariables(program.Cmd.Arg(3)) : program.Cmd.Arg(3);
    file = program.Path(4);
  } else {
    file = program.Path(3);
  }
  std::vector<std::string> lines;
  if (FileExists(target + program.FatFileName)) {
    lines.push_back("mountfs " + target);
    lines.push_back(FshLine(program));
    AddGameLine(program, lines);
    const bool compress = program.Cmd.ParamExists("c");
    // The name given inside the game, or else each file's own name.
    lines.push_back(op + " " + inner + (compress ? "|c, " : ", ") + file);
  }
  if (FileExists(target)) {
    lines.push_back("mountbig " + target + ", " + kLooseId);
    const bool compress = program.Cmd.ParamExists("c");
    lines.push_back(op + " " + inner + (compress ? "|c, " : ", ") + file + ", " + kLooseId);
  }
  std::string text;
  for (const std::string& line : lines) text += line + kLineEnd;
  ConsoleOut(text + kLineEnd);
  if (lines.empty()) {
    program.Fatal("Nothing found at " + target);
    return OperationOutcome::Stop;
  }
  RunLinesAndEngine(program, lines, true);
  return OperationOutcome::Continue;
}

}  // namespace kovra
