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
// extra "NAME=value" settings, and a bare "NAME" removes that variable.
ProgramResult RunKovra(const std::string& folder, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {});
// The same for any program, named by its path (a copy of kovra placed
// elsewhere, a shell running a script).
ProgramResult RunProgram(const std::string& folder, const std::string& binary, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {});

// RunProgram, but the program is killed (SIGKILL) after `delayMicroseconds`
// unless it ended before; exitCode is -1 then.
ProgramResult RunProgramKilledAfter(const std::string& folder, const std::string& binary,
                                    const std::vector<std::string>& args, const std::vector<std::string>& env,
                                    unsigned delayMicroseconds);

// Linux only: RunKovra, but the signal `signal` is sent to the program after
// `delayMicroseconds` unless it ended before; exitCode is -1 when the signal
// ended it.
ProgramResult RunKovraSignalledAfter(const std::string& folder, const std::vector<std::string>& args,
                                     const std::vector<std::string>& env, unsigned delayMicroseconds, int signal);

// Linux only (run_in_terminal_posix.cpp): runs kovra with its standard
// input and output on a pseudo-terminal that passes bytes unchanged; `out`
// is every byte the terminal received. The terminal is `columns` wide.
ProgramResult RunKovraInTerminal(const std::string& folder, const std::vector<std::string>& args,
                                 unsigned short columns = 100);

// What the three above share, for each system (run_program_posix.cpp,
// run_program_win32.cpp): a negative `killAfterMicroseconds` waits for the end.
ProgramResult RunChild(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, long killAfterMicroseconds);

}  // namespace kovra::test
