#include "driver/operation_list.h"
#include "driver/program.h"

namespace kovra {

// Placeholder until the operation is built.
OperationOutcome RunCompressOrDecompress(Program&) { return OperationOutcome::Continue; }

}  // namespace kovra
