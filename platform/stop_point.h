#pragma once
// Test hook for the all-or-nothing tests: with KOVRA_STOP_AFTER_WRITES=n in
// the environment, the n-th call of StopPoint in this process ends it at
// once, without unwinding or flushing anything, as a kill would. Every step
// that changes a file the user keeps (a write, a flush, a rename, a removal)
// is followed by one. Without the variable a call costs one atomic load.
namespace kovra {

void StopPoint();

}  // namespace kovra
