#include <signal.h>

#include "platform/interruption.h"

namespace kovra {

namespace {

extern "C" void OnSignal(int signal) {
  RecordInterruption(128 + signal);
}

}  // namespace

void CatchInterruptions() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Calls under way go on: the run looks at the request itself.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void RunEnded() {}

}  // namespace kovra
