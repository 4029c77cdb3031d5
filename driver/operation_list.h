#pragma once
// The single operations, one file each (driver/op_*.cpp).
#include <string>

#include "driver/operations.h"

namespace kovra {

OperationOutcome RunDepackFS(Program& program);            // "-depackfs"
OperationOutcome RunDepackBig(Program& program);           // "-depackbig"
OperationOutcome RunCreateFS(Program& program);            // "-createfs"
OperationOutcome RunFix(Program& program);                 // "-fix"
OperationOutcome RunList(Program& program);                // "-l", "-ld"
OperationOutcome RunExtractOrDelete(Program& program);     // "-e", "-del"
OperationOutcome RunAddOrReplace(Program& program);        // "-r...", "-a..."
OperationOutcome RunCreateBig(Program& program);           // "-createbig"
OperationOutcome RunMakeOver(Program& program);            // "-makeover"
OperationOutcome RunMakeBH(Program& program);              // "-makebh"
OperationOutcome RunDeleteFromBH(Program& program);        // "-delfrombh"
OperationOutcome RunCompressOrDecompress(Program& program);  // "-compress", "-decompress"
OperationOutcome RunUndo(Program& program);                // "-undo"
OperationOutcome RunHistory(Program& program);             // "-history"
OperationOutcome RunOwners(Program& program);              // "-owners"
OperationOutcome RunVerify(Program& program);              // "-verify"
OperationOutcome RunUninstall(Program& program);           // "-uninstall"

}  // namespace kovra
