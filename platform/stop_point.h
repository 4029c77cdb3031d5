#pragma once
// Test hooks for the all-or-nothing tests. Every step that changes a file
// the user keeps (a write, a flush, a rename, a removal) is followed by a
// call of StopPoint; the calls of one process are counted from 1.
// - KOVRA_STOP_AFTER_WRITES=n: the n-th call ends the process at once,
//   without unwinding or flushing anything, as a kill would.
// - KOVRA_FAIL_AT_WRITE=n: the n-th call raises Error as that step would
//   when the disk is full or fails ("No space left on device"), once.
// The platform's own steps of each kind (IoStep) call IoPoint before they
// act; each kind is counted on its own, from 1.
// - KOVRA_FAIL_AT_IO=<kind>:<n> (kind: open, read, list, lock, rename): the
//   n-th step of that kind raises Error as a failing disk would, once: the
//   step's own message and "Input/output error".
// - KOVRA_COUNT_IO=<file>: when the process ends normally, the number of
//   steps of each kind it passed (and of StopPoint calls, as "write") is
//   written to the file, one "<kind> <n>" line each.
// Without the variables a call costs one atomic load.
#include <string>

namespace kovra {

void StopPoint();

enum class IoStep { Open, Read, List, Lock, Rename };

// `what` is the start of the message the step raises when it fails
// ("Cannot open <path>").
void IoPoint(IoStep step, const std::string& what);

}  // namespace kovra
