#pragma once
// Runs the real kovra binary in a folder and captures what it printed.
#include <string>
#include <vector>

namespace kovra::test {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs kovra with `args` (without the program name) in `folder`; `env` holds
// extra "NAME=value" settings.
ProgramResult RunKovra(const std::string& folder, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {});
// The same with another copy of the program.
ProgramResult RunProgram(const std::string& binary, const std::string& folder, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {});

}  // namespace kovra::test
