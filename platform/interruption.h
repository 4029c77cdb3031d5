#pragma once
// Requests from outside to stop a run: Ctrl-C, SIGTERM and SIGHUP (a closed
// terminal) on Linux; Ctrl-C, Ctrl-Break and closing the console window on
// Windows. The handler only records the request. The run looks at it between
// its steps and inside its long loops (ThrowIfInterrupted, also called by
// StopPoint after every write) and is abandoned from there as after any
// failure: the journal puts back what was changed. Past a run's commit point
// the checks are held back (DeferInterruptions) until the run has finished.
#include <string>

#include "platform/error.h"

namespace kovra {

// Raised by ThrowIfInterrupted.
class InterruptedError : public Error {
 public:
  using Error::Error;
};

// Installs the handlers; once, at the start of the program.
void CatchInterruptions();
// 0 while no request came; else the exit code that says which one:
// 130 for Ctrl-C (and Ctrl-Break), 143 for SIGTERM, 129 for SIGHUP or a
// console window closed.
int InterruptionExitCode();
// What came, for messages: "Ctrl-C", "SIGTERM", ...; "" while nothing did.
std::string InterruptionName();
// Raises InterruptedError when a request came and no DeferInterruptions is
// alive. Costs one atomic load otherwise.
void ThrowIfInterrupted();
// Tells the handler of a closing console window that the run has ended
// (Windows waits for that within the few seconds the system leaves).
void RunEnded();

// While one is alive ThrowIfInterrupted raises nothing: for the steps that
// must finish once begun (a commit past its decision).
class DeferInterruptions {
 public:
  DeferInterruptions();
  ~DeferInterruptions();
  DeferInterruptions(const DeferInterruptions&) = delete;
  DeferInterruptions& operator=(const DeferInterruptions&) = delete;
};

// For the two systems' handlers (platform/posix, platform/win32): records a
// request; async-signal-safe. The first request is kept.
void RecordInterruption(int exitCode) noexcept;

}  // namespace kovra
