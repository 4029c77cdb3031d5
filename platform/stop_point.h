#pragma once
// Test hooks for the all-or-nothing tests. Every step that changes a file
// the user keeps (a write, a flush, a rename, a removal) is followed by a
// call of StopPoint; the calls of one process are counted from 1.
// - KOVRA_STOP_AFTER_WRITES=n: the n-th call ends the process at once,
//   without unwinding or flushing anything, as a kill would.
// - KOVRA_FAIL_AT_WRITE=n: the n-th call raises Error as that step would
//   when the disk is full or fails ("No space left on device"), once.
// Without the variables a call costs one atomic load.
namespace kovra {

void StopPoint();

}  // namespace kovra
