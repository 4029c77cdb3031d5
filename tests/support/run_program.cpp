/*
 * Front ends to RunChild. RunKovra supplies the built kovra binary, RunProgram passes -1 so that
 * RunChild waits for the program's end, and RunProgramKilledAfter passes its delay so that
 * RunChild kills the program after it.
 */
#include "support/run_program.h"

namespace kovra::test {

ProgramResult RunKovra(const std::string& folder, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  return RunProgram(folder, KOVRA_BINARY, args, env);
}

ProgramResult RunProgram(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
  return RunChild(folder, program, args, env, -1);
}

ProgramResult RunProgramKilledAfter(const std::string& folder, const std::string& binary,
                                    const std::vector<std::string>& args, const std::vector<std::string>& env,
                                    unsigned delayMicroseconds) {
  // An unsigned delay always becomes a non-negative long, so the kill is always armed.
  return RunChild(folder, binary, args, env, static_cast<long>(delayMicroseconds));
}

}  // namespace kovra::test
