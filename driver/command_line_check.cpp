/*
 * Checks a command line word by word without touching any file. It tracks the first argument (a
 * script, or an operation's name when it begins with "-") and how many arguments follow. After the
 * words it checks -json and then the operation's required arguments. Each problem becomes one
 * message. For an unknown word, the nearest known spelling is found by case-ignoring edit distance
 * over operation names and allowed options.
 */
#include "driver/command_line_check.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "driver/option_table.h"

namespace kovra {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Edits (insert, delete, change, swap of neighbours) from a to b.
size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] holds the edits from a's first i letters to b's first j letters.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Swap of neighbours counts as one edit: "-preveiw" to "-preview" reaches d[7][7] = d[5][5]
      // + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// A value option is spelled with a trailing "=". NearestWord drops it again before comparing.
std::string Spelling(const OptionRule& rule) { return std::string(rule.name) + (rule.value ? "=" : ""); }

bool IsListed(const std::vector<const char*>& names, const char* name) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return std::string(n) == name; });
}

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

std::string WithSuggestion(const std::string& message, const std::string& word, const std::vector<std::string>& known) {
  const std::string nearest = NearestWord(word, known);
  return nearest.empty() ? message : message + "; did you mean " + Quoted(nearest) + "?";
}

// The options allowed after `operation` (nullptr: after a script).
std::vector<std::string> AllowedOptions(const OperationRule* operation) {
  std::vector<std::string> known;
  for (const OptionRule& rule : ProgramOptions()) known.push_back(Spelling(rule));
  if (!operation) return known;
  for (const OptionRule& rule : OperationOptions()) {
    if (IsListed(operation->options, rule.name)) known.push_back(Spelling(rule));
  }
  return known;
}

bool IsAllowed(const OptionRule& rule, const OperationRule* operation) {
  for (const OptionRule& program : ProgramOptions()) {
    // A program-wide rule is matched by address, so it is allowed after any operation and after
    // none.
    if (&program == &rule) return true;
  }
  return operation && IsListed(operation->options, rule.name);
}

std::vector<std::string> OperationNames() {
  std::vector<std::string> names;
  for (const OperationRule& rule : OperationRules()) {
    for (const std::string name : rule.names) {
      // Names ending in ':' are never offered as operation names or suggestions.
      if (name.back() != ':') names.push_back(name);
    }
  }
  return names;
}

CommandLineCheck Problem(std::string message, std::string usageLine = {}) {
  return {RunForm::Problem, std::move(message), std::move(usageLine)};
}

// The arguments after the operation's name, against what it takes.
CommandLineCheck CheckArguments(const OperationRule& rule, const std::string& name, int given) {
  const std::string usage = OperationUsageLine(rule, name);
  int required = 0;
  for (const std::string argument : rule.arguments) {
    // Optional arguments begin with "[" and are skipped. With two required arguments and one
    // given, the second is named as missing. Too many arguments are caught in CheckCommandLine.
    if (argument.starts_with("[")) continue;
    if (required == given) return Problem(name + " is missing its argument " + argument, usage);
    ++required;
  }
  return {RunForm::Operation, {}, {}};
}

// -json where no document would be written: "" when it is not given or
// has a document to ask for.
std::string JsonProblem(const CommandLine& cmd, const OperationRule* operation, const std::string& first,
                        bool given) {
  // kJsonOption carries its leading "-", and ParamExists adds one itself.
  if (!cmd.ParamExists(std::string(kJsonOption).substr(1))) return {};
  // Fine for an operation that writes a document, or for -preview of a script or of the default
  // run.
  if (operation ? WritesJsonDocument(*operation) : cmd.Preview()) return {};
  // -info lists and changes nothing, so it has no preview either.
  if (operation && cmd.Preview() && first != "-info") return {};
  std::string writers;
  for (const OperationRule& rule : OperationRules()) {
    if (WritesJsonDocument(rule)) writers += std::string(rule.names.front()) + ", ";
  }
  // `given` false means no argument at all, so the run would be the default script's.
  const std::string what = operation ? first : given ? "a script run" : "a run of the default script";
  return std::string(kJsonOption) + " does not apply to " + what + ": it works with " + writers +
         "and with -preview of a script or an operation";
}

}  // namespace

std::string NearestWord(const std::string& word, const std::vector<std::string>& known) {
  // Only the part before any "=" is compared, so a value typed with an option adds no edits.
  const std::string typed = Lower(word.substr(0, word.find('=')));
  std::string best;
  size_t bestDistance = 0;
  for (const std::string& candidate : known) {
    const std::string name = Lower(candidate.substr(0, candidate.find('=')));
    const size_t distance = EditDistance(typed, name);
    // Near: at most two edits, fewer than half the name; or the one is the
    // start of the other ("-conf", "-showprogressbar").
    const bool near = (distance <= 2 && distance * 2 < name.size()) ||
                      (typed.size() > 2 && (name.starts_with(typed) || typed.starts_with(name)));
    // On equal distances the earlier candidate is kept.
    if (near && (best.empty() || distance < bestDistance)) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

CommandLineCheck CheckCommandLine(const CommandLine& cmd) {
  const OperationRule* operation = nullptr;
  std::string first;
  int positional = 0;
  bool literal = false;
  for (const std::string& word : cmd.Given()) {
    if (!literal && word == "--") {
      literal = true;
      continue;
    }
    // A lone "-" is no option, and after "--" no word is.
    const bool looksLikeOption = !literal && word.size() > 1 && word[0] == '-';
    // Help and version words count only as the first word.
    if (positional == 0 && looksLikeOption) {
      if (IsHelpWord(word)) return {RunForm::Help, {}, {}};
      if (IsVersionWord(word)) return {RunForm::Version, {}, {}};
    }
    if (looksLikeOption) {
      const OptionRule* rule = FindOption(word);
      // Before the operation only the program-wide options; an operation's
      // own option there is its name ("-decompress").
      if (rule && IsAllowed(*rule, positional == 0 ? nullptr : operation)) continue;
      // At the first place, a word that is neither an allowed option nor an operation is compared
      // against both operation names and program-wide options.
      if (positional == 0 && !FindOperation(word)) {
        std::vector<std::string> known = OperationNames();
        for (const std::string& option : AllowedOptions(nullptr)) known.push_back(option);
        return Problem(WithSuggestion("Unknown operation or option " + Quoted(word), word, known));
      }
      // After the first argument, an option not allowed there is rejected even when it spells an
      // operation.
      if (positional > 0) {
        return Problem(WithSuggestion("Unknown option " + Quoted(word), word, AllowedOptions(operation)));
      }
    }
    if (positional == 0) {
      first = word;
      // Only a first word beginning with "-" can name an operation. Any other first word is a
      // script, and `operation` stays null.
      if (looksLikeOption) operation = FindOperation(word);
    } else if (!operation) {
      return Problem("Unexpected argument " + Quoted(word) + " after the script " + first +
                     " (only options may follow it)");
    } else if (positional > static_cast<int>(operation->arguments.size())) {
      return Problem("Unexpected argument " + Quoted(word) + " for " + first, OperationUsageLine(*operation, first));
    }
    ++positional;
  }
  // Checked before the argument counts, so a -json problem is reported even when an argument is
  // missing.
  if (const std::string problem = JsonProblem(cmd, operation, first, positional > 0); !problem.empty()) {
    return Problem(problem);
  }
  if (positional == 0) return {RunForm::NoArguments, {}, {}};
  if (!operation) return {RunForm::Script, {}, {}};
  // The words after the operation's name, not counting the name itself.
  return CheckArguments(*operation, first, positional - 1);
}

}  // namespace kovra
