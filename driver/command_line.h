#pragma once
// The command-line arguments and the two option lookups. Arguments are
// numbered from 1; argument 0 (the program's own path) never takes part.
#include <string>
#include <vector>

namespace kovra {

class CommandLine {
 public:
  CommandLine() = default;
  explicit CommandLine(std::vector<std::string> argv) : argv_(std::move(argv)) {}

  int Count() const { return argv_.empty() ? 0 : static_cast<int>(argv_.size()) - 1; }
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
  // -showprogress), while the first argument is not an option or operation
  // (no leading "-").
  bool IsScriptWithOptions() const;

 private:
  std::vector<std::string> argv_;
};

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix);

}  // namespace kovra
