#include "driver/operations.h"

#include "driver/program.h"

namespace kovra {

// Each operation lives in its own driver/op_*.cpp file.
const std::vector<Operation>& Operations() {
  static const std::vector<Operation> table = {
  };
  return table;
}

}  // namespace kovra
