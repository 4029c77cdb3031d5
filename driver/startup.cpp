/*
 * Sets up the script interpreter for a run and drives the parts of a run that go through it.
 * SetUpInterpreter must come first: it creates Program::Parser, points it at the program's eventer
 * and summary, applies the line-limit variable and any extra config file, loads the configuration
 * and prints the banner. ShowInfo and RunScriptBranch read that parser and do nothing when it is
 * gone, and ReleaseInterpreter drops it. VersionLine builds a parser of its own from the
 * configuration, so it needs no set-up. Version texts come from expanding the configuration's
 * version variables.
 */
#include "driver/startup.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "driver/engine_run.h"
#include "driver/program.h"
#include "events/progress_library.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "platform/path_helpers.h"
#include "platform/system_text.h"
#include "script/scnparser.h"

namespace kovra {

namespace {

// Lets the tests of the program reach the cap on executed script lines
// without running ten million lines; unset in real use.
constexpr const char* kLineLimitVariable = "KOVRA_SCRIPT_LINE_LIMIT";

// Only a whole positive decimal number is taken: "500" sets 500, while "0", "-1", "12abc" or a
// number too large for uint64_t gives a warning and leaves the parser's own limit.
void TakeLineLimit(Program& program, scnparser& parser) {
  const char* value = std::getenv(kLineLimitVariable);
  if (value == nullptr) return;
  const std::string_view text(value);
  uint64_t limit = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), limit);
  // The end check rejects trailing text, because from_chars alone would parse "12abc" as 12.
  if (error != std::errc() || end != text.data() + text.size() || limit == 0) {
    program.Warning(std::string("Ignoring ") + kLineLimitVariable + "=" + value + ": not a positive number");
    return;
  }
  parser.maxExecutedLines = limit;
}

std::string VersionText(const scnparser& parser) {
  auto v = [&](const char* name) { return parser.ExpandVariables(name); };
  return "Kovra v." + v("$kovra_ver_major$") + "." + v("$kovra_ver_minor$") + "." + v("$kovra_ver_build$") + " [" +
         v("$kovra_ver_date$") + "] " + v("$kovra_ver_status$");
}

std::string BannerText(const scnparser& parser) {
  std::string text = VersionText(parser) + kLineEnd;
  text += "Modifies the packed file systems of the PC football games." + std::string(kLineEnd);
  text += "Keep a copy of your game files before you change them." + std::string(kLineEnd);
  text += "\"kovra -info\" lists the supported games and variables." + std::string(kLineEnd);
  // The last text line already ends with a line end, so these two leave two empty lines under the
  // banner.
  return text + kLineEnd + kLineEnd;
}

// Sends the numeric version to the progress window only when an eventer is enabled.
void ShowVersionInWindow(TEventer& eventer, const scnparser& parser) {
  if (!eventer.Enabled) return;
  auto number = [&](const char* name) { return VersionNumber(parser.ExpandVariables(name)); };
  eventer.Version(number("$kovra_ver_major$"), number("$kovra_ver_minor$"), number("$kovra_ver_build$"),
                  parser.ExpandVariables("$kovra_ver_status$"));
}

}  // namespace

// The extra config file is registered before LoadConfiguration so it is part of that load, and
// $_SHOWPROGRESS$ and the current game are read only after loading. The progress bar is loaded
// only if the eventer is not already enabled.
void SetUpInterpreter(Program& program) {
  program.Parser = std::make_unique<scnparser>();
  scnparser& parser = *program.Parser;
  parser.eventer = &program.Eventer;
  parser.summary = &program.Summary;
  parser.preview = program.Cmd.Preview();
  TakeLineLimit(program, parser);
  if (std::string config = program.Cmd.ParamValue("config"); !config.empty()) parser.AddConfigFile(config);
  parser.LoadConfiguration();
  if (parser.ExpandVariables("$_SHOWPROGRESS$") == "1" && !program.Eventer.Enabled) LoadProgressBar(program.Eventer);
  ConsoleOut(BannerText(parser));
  ShowVersionInWindow(program.Eventer, parser);
  program.FatFileName = parser.CurrentGame().fatFilename;
}

// After this, Path and DirPath use raw arguments, and ShowInfo and RunScriptBranch return at once.
void ReleaseInterpreter(Program& program) { program.Parser.reset(); }

void ShowInfo(Program& program) {
  if (!program.Parser) return;
  const scnparser& parser = *program.Parser;
  std::string text = std::string("Supported games:") + kLineEnd;
  const std::set<std::string> withoutFolder = parser.GameCodesWithoutFolder();
  for (const TGame& game : parser.games) {
    // The "dummy" game is never listed; the current game is marked with "*", and games in
    // GameCodesWithoutFolder get the registry remark.
    if (game.codename == "dummy") continue;
    text += (game.codename == parser.gameType ? "* " : "  ") + game.title + " (" + game.codename + ")" +
            (withoutFolder.count(game.codename) ? " - no folder in the registry" : "") + kLineEnd;
  }
  text += std::string(kLineEnd) + "Predefined variables:" + kLineEnd;
  for (const TVariable& variable : parser.variables) {
    // Its value here is only the current folder; in a script it changes per line.
    const bool perLine = variable.name == kScriptFolderVariable;
    text += variable.name + " = " + variable.value +
            (perLine ? " (in a script: the folder of the script file the line is in)" : "") + kLineEnd;
  }
  ConsoleOut(text + kLineEnd);
}

std::string VersionLine() {
  scnparser parser;
  parser.LoadConfiguration();
  return VersionText(parser);
}

// ScriptRan is reset first, so it stays false on every early return. With RunForm::Script,
// argument 1 is expanded and normalized. With no arguments, the default script runs only if that
// file exists. Anything else returns nullopt so the caller goes on.
std::optional<int> RunScriptBranch(Program& program, RunForm form) {
  program.ScriptRan = false;
  if (!program.Parser) return std::nullopt;
  scnparser& parser = *program.Parser;
  const std::string defaultScript = parser.ExpandVariables(parser.defaultScript);
  std::string script;
  if (form == RunForm::Script) {
    script = NormalizePath(parser.ExpandVariables(program.Cmd.Arg(1)), false);
  } else if (form == RunForm::NoArguments && FileExists(defaultScript)) {
    script = NormalizePath(defaultScript, false);
  } else {
    return std::nullopt;
  }
  program.ScriptFile = script;
  // Options given with a script set up its run as they set up an operation's.
  std::vector<std::string> setUp;
  if (std::string game = program.Cmd.ParamValue("gametype"); !game.empty()) setUp.push_back("gametype " + game);
  if (std::string mode = program.Cmd.ParamValue("fshhashing"); !mode.empty()) setUp.push_back("fshhashing " + mode);
  // Running gametype and fshhashing as script lines before the script makes the script start with
  // them already in effect.
  if (!setUp.empty()) parser.RunLines(setUp);
  // A script that returns false without runFailed counts as skipped work; a failed run is not
  // counted here.
  if (!parser.RunScriptFile(script) && !parser.runFailed) program.Summary.Skip();
  // A run that a fatal condition ended recorded only part of its work: none
  // of it reaches the game.
  if (!parser.runFailed && !parser.tasks.empty()) RunEngineAfterScript(program);
  program.ScriptRan = true;
  // Exit code 1 only when the script left $ERROR$ at "1"; otherwise the caller learns that a
  // script ran from ScriptRan.
  if (parser.ExpandVariables("$ERROR$") == "1") return 1;
  return std::nullopt;
}

}  // namespace kovra
