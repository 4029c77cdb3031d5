#pragma once
// The command-line arguments and the two option lookups. Arguments are
// numbered from 1; argument 0 (the program's own path) never takes part.
// The program-wide options (-gametype=, -fshhashing=, -config=, -freespace=,
// -showprogress, -noprogress, -preview) may stand anywhere after the first argument:
// they are not numbered, so an operation's optional arguments never take one
// for a path. The lookups see every argument.
#include <string>
#include <vector>

namespace kovra {

class CommandLine {
 public:
  CommandLine() = default;
  explicit CommandLine(std::vector<std::string> argv);

  int Count() const { return argv_.empty() ? 0 : static_cast<int>(argv_.size()) - 1; }
  // How many arguments were given, the program-wide options included.
  int CountGiven() const { return all_.empty() ? 0 : static_cast<int>(all_.size()) - 1; }
  bool Has(int n) const { return n >= 1 && n <= Count(); }
  // Argument n, or "" when missing.
  std::string Arg(int n) const { return Has(n) ? argv_[static_cast<size_t>(n)] : std::string(); }

  // For the first argument beginning with "-" + name + "=" (case ignored), the
  // rest after it; "" when none.
  std::string ParamValue(const std::string& name) const;
  // True when any argument begins with "-" + name, case ignored (so "c" is
  // also true for "-config=x.xml").
  bool ParamExists(const std::string& name) const;
  // True when there are further arguments and every one of them is an option
  // a script run takes (-gametype=, -fshhashing=, -config=, -freespace=,
  // -showprogress, -noprogress, -preview), while the first argument is not an option
  // or operation (no leading "-").
  bool IsScriptWithOptions() const;
  // True when "-preview" was given (case ignored): the run shows what it
  // would do and changes nothing.
  bool Preview() const;

 private:
  std::vector<std::string> all_;   // as given
  std::vector<std::string> argv_;  // without the program-wide options
};

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix);

}  // namespace kovra
