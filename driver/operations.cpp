/*
 * Maps the first command-line argument to the function that runs its operation. Each row pairs a
 * name, a test on the argument and the run function. The rows keep the order operations.h says
 * they are tried in, so the first row whose test passes decides.
 */
#include "driver/operations.h"

#include "driver/operation_list.h"

namespace kovra {

namespace {

// The comparison is exact and case-sensitive, so "-L" or "-Del" match no row.
bool Is(const std::string& a, const char* b) { return a == b; }

}  // namespace

// Each operation lives in a driver/op_*.cpp file.
const std::vector<Operation>& Operations() {
  // The table is built once, on the first call, and never changed. The "-r" row tests a prefix, so
  // "-ar:3", "-a:2" and any other word starting "-r" or "-a" reach RunAddOrReplace; no other row's
  // names begin that way.
  static const std::vector<Operation> table = {
      {"-depackfs", [](const std::string& a) { return Is(a, "-depackfs"); }, RunDepackFS},
      {"-depackbig", [](const std::string& a) { return Is(a, "-depackbig"); }, RunDepackBig},
      {"-createfs", [](const std::string& a) { return Is(a, "-createfs"); }, RunCreateFS},
      {"-fix", [](const std::string& a) { return Is(a, "-fix"); }, RunFix},
      {"-l", [](const std::string& a) { return Is(a, "-l") || Is(a, "-ld"); }, RunList},
      {"-e", [](const std::string& a) { return Is(a, "-e") || Is(a, "-del"); }, RunExtractOrDelete},
      {"-r", [](const std::string& a) { return a.rfind("-r", 0) == 0 || a.rfind("-a", 0) == 0; }, RunAddOrReplace},
      {"-createbig", [](const std::string& a) { return Is(a, "-createbig"); }, RunCreateBig},
      {"-makeover", [](const std::string& a) { return Is(a, "-makeover"); }, RunMakeOver},
      {"-makebh", [](const std::string& a) { return Is(a, "-makebh"); }, RunMakeBH},
      {"-delfrombh", [](const std::string& a) { return Is(a, "-delfrombh"); }, RunDeleteFromBH},
      {"-compress", [](const std::string& a) { return Is(a, "-compress") || Is(a, "-decompress"); },
       RunCompressOrDecompress},
      {"-undo", [](const std::string& a) { return Is(a, "-undo"); }, RunUndo},
      {"-history", [](const std::string& a) { return Is(a, "-history"); }, RunHistory},
      {"-owners", [](const std::string& a) { return Is(a, "-owners"); }, RunOwners},
      {"-verify", [](const std::string& a) { return Is(a, "-verify"); }, RunVerify},
      {"-uninstall", [](const std::string& a) { return Is(a, "-uninstall"); }, RunUninstall},
  };
  return table;
}

}  // namespace kovra
