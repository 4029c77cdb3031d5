#include "driver/operations.h"

#include "driver/operation_list.h"

namespace kovra {

namespace {

bool Is(const std::string& a, const char* b) { return a == b; }

}  // namespace

// Each operation lives in its own driver/op_*.cpp file. Game file-system
// operations ("-depackfs", "-createfs", "-fix", "-e", "-del", "-a", "-r"...)
// join this table, in their place, when the engine exists.
const std::vector<Operation>& Operations() {
  static const std::vector<Operation> table = {
      {"-depackbig", [](const std::string& a) { return Is(a, "-depackbig"); }, RunDepackBig},
      {"-l", [](const std::string& a) { return Is(a, "-l") || Is(a, "-ld"); }, RunList},
      {"-createbig", [](const std::string& a) { return Is(a, "-createbig"); }, RunCreateBig},
      {"-makeover", [](const std::string& a) { return Is(a, "-makeover"); }, RunMakeOver},
      {"-makebh", [](const std::string& a) { return Is(a, "-makebh"); }, RunMakeBH},
      {"-delfrombh", [](const std::string& a) { return Is(a, "-delfrombh"); }, RunDeleteFromBH},
      {"-compress", [](const std::string& a) { return Is(a, "-compress") || Is(a, "-decompress"); },
       RunCompressOrDecompress},
  };
  return table;
}

}  // namespace kovra
