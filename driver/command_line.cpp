/*
 * Splits the words after argument 0 into numbered arguments and options in one pass, and then
 * answers option lookups by case-ignoring prefix matches over the kept options. Program-wide
 * options are recognised anywhere. An operation's own options count only once some argument has
 * been seen. After "--" every word is an argument.
 */
#include "driver/command_line.h"

#include <cctype>
#include <string>

#include "driver/option_table.h"

namespace kovra {

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

namespace {

// Program-wide rules are told apart by address, which holds only while FindOption returns pointers
// into ProgramOptions' own storage.
bool IsProgramOption(const OptionRule* rule) {
  return rule && rule >= ProgramOptions().data() && rule < ProgramOptions().data() + ProgramOptions().size();
}

}  // namespace

CommandLine::CommandLine(std::vector<std::string> argv) {
  if (!argv.empty()) given_.assign(argv.begin() + 1, argv.end());
  bool literal = false;
  for (const std::string& word : given_) {
    if (!literal && word == "--") {
      literal = true;
      // The count of arguments before "--". Literal(n) is true for every argument numbered above
      // it.
      literalAfter_ = Count();
      continue;
    }
    const OptionRule* option = literal ? nullptr : FindOption(word);
    // Before the operation's name only the program-wide options are options:
    // "-decompress" first is the operation.
    if (option && (IsProgramOption(option) || !arguments_.empty())) {
      options_.push_back(word);
    } else {
      arguments_.push_back(word);
    }
  }
  // Without "--" this equals the full count, so no argument is literal.
  if (!literal) literalAfter_ = Count();
}

std::string CommandLine::ParamValue(const std::string& name) const {
  const std::string key = "-" + name + "=";
  for (const std::string& option : options_) {
    if (StartsWithIgnoringCase(option, key)) return option.substr(key.size());
  }
  return {};
}

bool CommandLine::ParamExists(const std::string& name) const {
  const std::string key = "-" + name;
  for (const std::string& option : options_) {
    // The key must end the word or be followed by '=', so a longer option such as "-previewall"
    // does not count as "-preview".
    if (StartsWithIgnoringCase(option, key) && (option.size() == key.size() || option[key.size()] == '=')) return true;
  }
  return false;
}

}  // namespace kovra
