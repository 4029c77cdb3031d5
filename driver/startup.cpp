#include "driver/startup.h"

#include "driver/program.h"
#include "events/progress_library.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "script/path_helpers.h"
#include "script/scnparser.h"

namespace kovra {

namespace {

constexpr const char* kNewLine = "\r\n";

std::string BannerText(const scnparser& parser) {
  auto v = [&](const char* name) { return parser.ExpandVariables(name); };
  std::string text = "Kovra v." + v("$kovra_ver_major$") + "." + v("$kovra_ver_minor$") + "." + v("$kovra_ver_build$") +
                     " [" + v("$kovra_ver_date$") + "] " + v("$kovra_ver_status$") + kNewLine;
  text += "Modifies the packed file systems of the PC football games." + std::string(kNewLine);
  text += "Keep a copy of your game files before you change them." + std::string(kNewLine);
  text += "\"kovra -info\" lists the supported games and variables." + std::string(kNewLine);
  return text + kNewLine + kNewLine;
}

void ShowVersionInWindow(TEventer& eventer, const scnparser& parser) {
  if (!eventer.Enabled) return;
  auto number = [&](const char* name) { return VersionNumber(parser.ExpandVariables(name)); };
  eventer.Version(number("$kovra_ver_major$"), number("$kovra_ver_minor$"), number("$kovra_ver_build$"),
                  parser.ExpandVariables("$kovra_ver_status$"));
}

}  // namespace

void SetUpInterpreter(Program& program) {
  program.Parser = std::make_unique<scnparser>();
  scnparser& parser = *program.Parser;
  parser.eventer = &program.Eventer;
  if (std::string config = program.Cmd.ParamValue("config"); !config.empty()) parser.AddConfigFile(config);
  parser.LoadConfiguration();
  if (parser.ExpandVariables("$_SHOWPROGRESS$") == "1" && !program.Eventer.Enabled) LoadProgressBar(program.Eventer);
  ConsoleOut(BannerText(parser));
  ShowVersionInWindow(program.Eventer, parser);
  program.FatFileName = parser.CurrentGame().fatFilename;
}

void ReleaseInterpreter(Program& program) { program.Parser.reset(); }

void ShowInfo(Program& program) {
  if (!program.Parser) return;
  const scnparser& parser = *program.Parser;
  std::string text = std::string("Supported games:") + kNewLine;
  for (const TGame& game : parser.games) {
    if (game.codename == "dummy") continue;
    text += (game.codename == parser.gameType ? "* " : "  ") + game.title + " (" + game.codename + ")" + kNewLine;
  }
  text += std::string(kNewLine) + "Predefined variables:" + kNewLine;
  for (const TVariable& variable : parser.variables) text += variable.name + " = " + variable.value + kNewLine;
  ConsoleOut(text + kNewLine);
}

std::optional<int> RunScriptBranch(Program& program) {
  program.ScriptRan = false;
  if (!program.Parser) return std::nullopt;
  scnparser& parser = *program.Parser;
  const std::string defaultScript = parser.ExpandVariables(parser.defaultScript);
  std::string script;
  if (program.Cmd.Count() == 1) {
    script = NormalizePath(parser.ExpandVariables(program.Cmd.Arg(1)), false);
  } else if (program.Cmd.Count() == 0 && FileExists(defaultScript)) {
    script = NormalizePath(defaultScript, false);
  } else {
    return std::nullopt;
  }
  parser.RunScriptFile(script);
  // Recorded file operations go to the file-system engine here, once it
  // exists; until then no command records any.
  program.ScriptRan = true;
  if (parser.ExpandVariables("$ERROR$") == "1") return 1;
  return std::nullopt;
}

}  // namespace kovra
