#pragma once
// The command-line arguments and the option lookups. Arguments are numbered
// from 1 (argument 0, the program's own path, never takes part); only the
// words that are no option are numbered: argument 1 is the script or the
// operation, then the operation's arguments. Options (driver/option_table.h)
// are whole words, letter case ignored: the program-wide ones may stand
// anywhere, an operation's own ones after the operation's name. After "--"
// every word is an argument, so names that begin with "-" can be given.
// Which words are allowed where is checked by driver/command_line_check.h.
#include <string>
#include <vector>

namespace kovra {

class CommandLine {
 public:
  CommandLine() = default;
  explicit CommandLine(std::vector<std::string> argv);

  int Count() const { return static_cast<int>(arguments_.size()); }
  bool Has(int n) const { return n >= 1 && n <= Count(); }
  // Argument n, or "" when missing.
  std::string Arg(int n) const { return Has(n) ? arguments_[static_cast<size_t>(n - 1)] : std::string(); }
  // True when argument n stood after "--": a name, never an operation.
  bool Literal(int n) const { return Has(n) && n > literalAfter_; }

  // Every word after argument 0, as given.
  const std::vector<std::string>& Given() const { return given_; }

  // The value of the first option "-" + name + "=value" (name case ignored);
  // "" when none.
  std::string ParamValue(const std::string& name) const;
  // True when the option "-" + name was given (the whole word, case ignored;
  // with or without a value).
  bool ParamExists(const std::string& name) const;
  // True when "-preview" was given: the run shows what it would do and
  // changes nothing.
  bool Preview() const { return ParamExists("preview"); }

 private:
  std::vector<std::string> given_;
  std::vector<std::string> arguments_;
  std::vector<std::string> options_;
  int literalAfter_ = 0;  // arguments numbered above this stood after "--"
};

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix);

}  // namespace kovra
