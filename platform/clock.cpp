/*
 * Reads the steady clock for elapsed time, and the wall clock in nanoseconds since its epoch for
 * seed material.
 */
#include "platform/clock.h"

#include <chrono>

namespace kovra {

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

uint64_t ClockNanoseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace kovra
