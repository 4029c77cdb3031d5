/*
 * Builds two help texts. UsageText prints fixed lines, putting kProgramName in place of the
 * placeholder name. MoreUsageText derives the rest from the option tables: operations the usage
 * lacks, program options, operation options with the operations that take them, and notes, each
 * aligned by Row. It skips every operation name found in UsageText, so the two are meant to be
 * printed together.
 */
#include "driver/usage.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "driver/option_table.h"
#include "platform/system_text.h"

namespace kovra {

namespace {

// The lines of the usage, "kovra.exe" standing for the program's name.
constexpr const char* kUsageLines[] = {
    "",
    "Usage",
    " kovra.exe <script file>                      execute script",
    "",
    "CG Kovra operations",
    " kovra.exe -a[:N] <CG FS dir> <filename> [-c]    add file into zdata_N.big",
    " kovra.exe -r <CG FS dir> <filename> [-c]        replace file in FS",
    " kovra.exe -ar[:N] <CG FS dir> <filename> [-c]   add or replace in zdata_N.big",
    " kovra.exe -e <CG FS dir> <intname> <extname>    export intname as extname",
    " kovra.exe -del <CG FS dir> <intname>            delete intname from FS ",
    " kovra.exe -fix <CG FS dir>                      rebuild FAT and zdata_xx.bh",
    " kovra.exe -l <CG FS dir> [listfile]             get file list [into listfile]",
    "",
    "NG FIFA operations",
    " kovra.exe -makebh <bigfile>                  generate .bh file for big file",
    " kovra.exe -delfrombh <bigfile> <intname>     remove record(s) from .bh file",
    "",
    "BIGs operations",
    " kovra.exe -a <bigfile> <filename> [-c]       add file into bigfile",
    " kovra.exe -r <bigfile> <filename> [-c]       replace file in bigfile",
    " kovra.exe -ar <bigfile> <filename> [-c]      add or replace files",
    " kovra.exe -e <bigfile> <intname> <extname>   export intname as extname",
    " kovra.exe -del <bigfile> <intname>           delete intname from big ",
    " kovra.exe -createbig <bigfile> [filename]    create new bigfile",
    " kovra.exe -depackbig <bigfile> <path>        extract all the files from big",
    " kovra.exe -makeover <bigfile>                rebuild big file",
    " kovra.exe -l <bigfile> [listfile]            get file list [into listfile]",
    "",
    "Misc stuff",
    " kovra.exe -compress <filename>               compress file with refpack",
    " kovra.exe -decompress <filename>             decompress file",
    " kovra.exe -info                              supported games, variables",
    "",
    "Notes",
    " <CG FS dir> is the directory where FAT file and zdata_xx.big files are located.",
    " File names' can contain placeholders (*, ?)",
    " Use \"-c\" to compress files.",
    " Use \"-gametype=xxx\" to specify game from command line.",
    " Use predefined variables:",
    " $dir_fifa11demo$ - FIFA 11 Demo installation directory",
    " $mydocumentsfolder$ (User's My Documents folder)",
};

// In Row, help starts at this index when the left part is shorter.
constexpr size_t kHelpColumn = 46;
// The name whose length the fixed lines were aligned for.
constexpr std::string_view kWindowsProgramName = "kovra.exe";

// Replaces each occurrence of the placeholder, searching on from just after the start of the last
// replacement.
std::string WithProgramName(std::string line) {
  const std::string placeholder = "kovra.exe";
  for (size_t at = line.find(placeholder); at != std::string::npos; at = line.find(placeholder, at + 1)) {
    line.replace(at, placeholder.size(), kProgramName);
  }
  return line;
}

// `left` and then `help` from the column the usage's own lines use. A line
// that starts with the program's name keeps its help where the Windows
// build has it, so both builds print the same text but for that name.
std::string Row(const std::string& left, const std::string& help) {
  const std::string start = " " + left;
  size_t column = kHelpColumn;
  // The column moves by the difference in name length: a five-letter program name would move it
  // from 46 to 42.
  if (left.rfind(kProgramName, 0) == 0) column = column + std::string_view(kProgramName).size() - kWindowsProgramName.size();
  // A left part that reaches or passes the column gets a single space, so the help never joins it;
  // a 50-character start gets one space.
  return start + std::string(start.size() < column ? column - start.size() : 1, ' ') + help + kLineEnd;
}

// The rule's name, then "=" and its value placeholder when the rule has one.
std::string OptionSpelling(const OptionRule& rule) {
  return std::string(rule.name) + (rule.value ? std::string("=") + rule.value : std::string());
}

}  // namespace

// Every fixed line ends with a line end, and one more is added after the last.
std::string UsageText() {
  std::string text;
  for (const char* line : kUsageLines) text += WithProgramName(line) + kLineEnd;
  return text + kLineEnd;
}

std::string MoreUsageText() {
  const std::string usage = UsageText();
  std::string text = "More operations" + std::string(kLineEnd);
  for (const OperationRule& rule : OperationRules()) {
    for (std::string name : rule.names) {
      // Skips names ending with ':' and any name the usage already shows, found as the name with a
      // space on each side. " -l " appears there, so -l is not repeated.
      if (name.back() == ':' || usage.find(" " + name + " ") != std::string::npos) continue;
      text += Row(OperationUsageLine(rule, name), rule.help);
    }
  }
  text += kLineEnd;
  text += "Options for every run, before or after the script or the operation" + std::string(kLineEnd);
  for (const OptionRule& rule : ProgramOptions()) text += Row(OptionSpelling(rule), rule.help);
  text += kLineEnd;
  text += "Options of some operations, after the operation's name" + std::string(kLineEnd);
  // Collects, comma-separated, the names of every operation whose options list this rule, leaving
  // out names ending with ':'. An option no operation lists ends with empty parentheses.
  for (const OptionRule& rule : OperationOptions()) {
    std::string takers;
    for (const OperationRule& operation : OperationRules()) {
      // Options are C strings, so each is compared by its text, not by its address.
      if (std::find_if(operation.options.begin(), operation.options.end(), [&](const char* name) {
            return std::string(name) == rule.name;
          }) == operation.options.end()) {
        continue;
      }
      for (std::string name : operation.names) {
        if (name.back() != ':') takers += (takers.empty() ? "" : ", ") + name;
      }
    }
    text += Row(OptionSpelling(rule), rule.help + std::string(" (") + takers + ")");
  }
  text += kLineEnd;
  text += "Notes" + std::string(kLineEnd);
  text += " Options are whole words; letter case is ignored in them." + std::string(kLineEnd);
  text += " After \"--\" every word is a name, even one that begins with \"-\"." + std::string(kLineEnd);
  // These left parts do not start with the program name, so their help lines up at the plain
  // column.
  text += Row("-h, -help, --help, -?", "this text");
  text += Row("-version, --version", "the version");
  return text + kLineEnd;
}

}  // namespace kovra
