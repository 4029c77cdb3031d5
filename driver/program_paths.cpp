/*
 * Turns command-line argument n into a normalized path. Script variables are expanded, and unset
 * ones reported, only when an interpreter exists; DirPath differs from Path only in
 * NormalizePath's flag.
 */
#include "driver/program.h"
#include "platform/path_helpers.h"
#include "script/scnparser.h"

namespace kovra {

namespace {

std::string Expanded(const Program& program, int n) {
  std::string argument = program.Cmd.Arg(n);
  if (!program.Parser) return argument;
  program.Parser->ReportUnsetVariables(argument);
  return program.Parser->ExpandVariables(argument);
}

}  // namespace

std::string Program::Path(int n) { return NormalizePath(Expanded(*this, n), false); }

std::string Program::DirPath(int n) { return NormalizePath(Expanded(*this, n), true); }

}  // namespace kovra
