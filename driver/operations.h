#pragma once
// The single operations of the command line, tried in a fixed order after the
// script branch, each recognised by the first argument (case-sensitive).
#include <string>
#include <vector>

namespace kovra {

class Program;

enum class OperationOutcome {
  Continue,  // go on with the next operation test and the normal end
  Stop,      // a fatal condition: leave at once, no statistics, exit code 1
  Finish,    // the normal end at once: statistics, exit code 0
};

struct Operation {
  const char* name;
  bool (*matches)(const std::string& firstArgument);
  OperationOutcome (*run)(Program& program);
};

// In the order in which they are tried.
const std::vector<Operation>& Operations();

}  // namespace kovra
