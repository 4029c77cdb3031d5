/*
 * Keeps the first stop request as an exit code in an atomic and turns it into a name for messages.
 * A per-thread count of live DeferInterruptions holds ThrowIfInterrupted back while any exists.
 */
#include "platform/interruption.h"

#include <atomic>

namespace kovra {

namespace {

std::atomic<int> requested{0};
int deferred = 0;  // one thread only

}  // namespace

void RecordInterruption(int exitCode) noexcept {
  int none = 0;
  // Only the initial 0 is replaced, so a later request never overwrites the first one; a failed
  // exchange is simply dropped.
  requested.compare_exchange_strong(none, exitCode);
}

int InterruptionExitCode() { return requested.load(); }

std::string InterruptionName() {
  switch (requested.load()) {
    case 0: return {};
    case 129: return "SIGHUP";
    case 143: return "SIGTERM";
    default: return "Ctrl-C";
  }
}

void ThrowIfInterrupted() {
  if (requested.load(std::memory_order_relaxed) != 0 && deferred == 0) {
    throw InterruptedError("Interrupted by " + InterruptionName());
  }
}

DeferInterruptions::DeferInterruptions() { ++deferred; }
DeferInterruptions::~DeferInterruptions() { --deferred; }

}  // namespace kovra
