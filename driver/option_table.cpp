/*
 * Holds the fixed tables of program-wide options, operation options and operations, and answers
 * lookups against them. Each table is a function-local static built on first use, so the pointers
 * that FindOption and FindOperation return stay valid for the whole run. Options match ignoring
 * letter case, with "=value" for those that take one; operation names, help words and version
 * words match exactly.
 */
#include "driver/option_table.h"

#include <cctype>

#include "platform/system_text.h"

namespace kovra {

namespace {

// Unequal lengths fail at once. Each character goes through unsigned char before tolower, since
// passing a negative char is undefined. So "-Preview" equals "-preview".
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// An option that takes a value needs its name, then "=", then anything. "-freespace=30" (13
// characters) passes, as word[10] is "="; the bare "-freespace" fails. The size test also keeps
// word[name.size()] in range. "-freespace=" with nothing after it passes too.
bool Matches(const OptionRule& rule, const std::string& word) {
  if (!rule.value) return SameIgnoringCase(word, rule.name);
  const std::string name = rule.name;
  return word.size() > name.size() && word[name.size()] == '=' && SameIgnoringCase(word.substr(0, name.size()), name);
}

// An empty suffix is refused, so "-a:" alone names no operation.
bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

// A nullptr value marks a switch that takes no "=value".
const std::vector<OptionRule>& ProgramOptions() {
  static const std::vector<OptionRule> table = {
      {"-preview", nullptr, "shows what the run would do and changes nothing"},
      {"-gametype", "<code>", "the game the run is for (\"kovra -info\" lists the codes)"},
      {"-fshhashing", "<mode>", "how FSH images get their hashes (as the script command fshhashing)"},
      {"-config", "<file>", "one more configuration document to read"},
      {"-freespace", "<percent>", "free space an archive may keep before it is rewritten compactly (25)"},
      {"-log", "<file>", "the log file (else kovra<N>.log in the current folder)"},
      {"-noprogress", nullptr, "no progress line on the terminal"},
      {"-showprogress", nullptr, "shows the progress window"},
      {"-json", nullptr, "-history, -owners, -verify, -l and -preview print one JSON document for programs (docs/json.md)"},
  };
  return table;
}

const std::vector<OptionRule>& OperationOptions() {
  static const std::vector<OptionRule> table = {
      {"-c", nullptr, "compresses the files added or replaced"},
      {"-decompress", nullptr, "unpacks compressed files as they are extracted"},
      {"-create_paths", nullptr, "extracts into the folders the names hold (else flat, \"/\" as [slash])"},
      {"-clear", nullptr, "drops every run kept in the history"},
      {"-cascade", nullptr, "takes out too the later runs that changed the same entries"},
  };
  return table;
}

// FindOperation searches these rows in this order. "-decompress" names both an operation here and
// an option in OperationOptions().
const std::vector<OperationRule>& OperationRules() {
  static const std::vector<OperationRule> table = {
      {{"-a", "-a:", "-ar", "-ar:", "-r"},
       {"<CG FS dir or bigfile>", "[<intname>]", "<filename>"},
       2,
       {"-c"},
       "adds or replaces files (-a:N, -ar:N: into zdata_N.big)"},
      {{"-e"},
       {"<CG FS dir or bigfile>", "<intname>", "[<extname>]"},
       2,
       {"-decompress", "-create_paths"},
       "exports intname as extname"},
      {{"-del"}, {"<CG FS dir or bigfile>", "<intname>"}, 2, {}, "deletes intname"},
      {{"-fix"}, {"<CG FS dir>"}, 1, {}, "rebuilds the FAT and the zdata_xx.bh files"},
      {{"-l"}, {"<CG FS dir or bigfile>", "[<listfile>]"}, 1, {"-json"}, "lists the files [into listfile]"},
      {{"-ld"}, {"<CG FS dir>", "[<listfile>]"}, 1, {}, "lists the files whose archive and FAT disagree"},
      {{"-createfs"}, {"<CG FS dir>", "<filename>"}, 2, {}, "creates a new game folder from files"},
      {{"-depackfs"},
       {"<CG FS dir>", "<path>"},
       2,
       {"-decompress", "-create_paths"},
       "extracts every file of a game folder"},
      {{"-makebh"}, {"<bigfile>"}, 1, {}, "generates the .bh file of a big file"},
      {{"-delfrombh"}, {"<bigfile>", "<intname>"}, 2, {}, "removes records from a .bh file"},
      {{"-createbig"}, {"<bigfile>", "[<filename>]"}, 1, {}, "creates a new big file"},
      {{"-depackbig"},
       {"<bigfile>", "<path>"},
       2,
       {"-decompress", "-create_paths"},
       "extracts every file of a big file"},
      {{"-makeover"}, {"<bigfile>"}, 1, {}, "rebuilds a big file compactly"},
      {{"-compress"}, {"<filename>"}, 1, {}, "compresses files with refpack"},
      {{"-decompress"}, {"<filename>"}, 1, {}, "decompresses files"},
      {{"-undo"}, {"<dir or archive>"}, 1, {}, "puts the folder back as it was before its latest run"},
      {{"-history"}, {"<dir or archive>"}, 1, {"-clear", "-json"}, "lists the runs kept (newest first); -clear drops them"},
      {{"-uninstall"},
       {"<dir or archive>", "<run>"},
       2,
       {"-cascade"},
       "takes a kept run out entry by entry, keeping the other runs' entries (<run>: a number, all, a script)"},
      {{"-owners"},
       {"<dir or archive>", "[<mask>]"},
       1,
       {"-json"},
       "names the run that changed each entry last, the runs it overrode, and entries changed outside kovra"},
      {{"-verify"},
       {"<dir or archive>"},
       1,
       {"-json"},
       "checks archives, indexes and the entries of kept runs, changing nothing (exit 2: entries changed outside "
       "kovra)"},
      {{"-info"}, {}, 0, {}, "lists the supported games and the variables"},
  };
  return table;
}

// The comparison with "-json" is exact and case-sensitive. It is true for the -l, -history,
// -owners and -verify rows, and false for "-ld", whose row lists no options.
bool WritesJsonDocument(const OperationRule& rule) {
  for (const std::string option : rule.options) {
    if (option == kJsonOption) return true;
  }
  return false;
}

// These are exact comparisons, so "-HELP" is not a help word.
bool IsHelpWord(const std::string& word) {
  return word == "-h" || word == "-help" || word == "--help" || word == "-?";
}

bool IsVersionWord(const std::string& word) { return word == "-version" || word == "--version"; }

// Program-wide options are tried before operation options, and the first match wins. So
// "-decompress" is found here as an option even though it also names an operation.
const OptionRule* FindOption(const std::string& word) {
  for (const auto* table : {&ProgramOptions(), &OperationOptions()}) {
    for (const OptionRule& rule : *table) {
      if (Matches(rule, word)) return &rule;
    }
  }
  return nullptr;
}

const OperationRule* FindOperation(const std::string& word) {
  for (const OperationRule& rule : OperationRules()) {
    for (const std::string name : rule.names) {
      // A name ending in ":" matches a word that starts with it and goes on with one or more
      // digits: "-a:12" matches, "-a:" and "-a:x" do not. Any other name must equal the word
      // exactly. "-ar:3" does not start with "-a:", so it is matched by the "-ar:" name.
      if (name.back() == ':' ? word.starts_with(name) && AllDigits(word.substr(name.size())) : word == name) {
        return &rule;
      }
    }
  }
  return nullptr;
}

// Optional arguments carry their own brackets in the table, so only options are bracketed here:
// the "-e" rule gives its three arguments, then " [-decompress] [-create_paths]".
std::string OperationUsageLine(const OperationRule& rule, const std::string& name) {
  std::string line = std::string(kProgramName) + " " + name;
  for (const char* argument : rule.arguments) line += std::string(" ") + argument;
  for (const char* option : rule.options) line += std::string(" [") + option + "]";
  return line;
}

}  // namespace kovra
