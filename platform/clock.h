#pragma once
#include <cstdint>

namespace kovra {

// Seconds on a monotonic clock, for measuring elapsed time.
double MonotonicSeconds();

struct LocalDateTime {
  int year, month, day, hour, minute, second;
};
LocalDateTime Now();

// Nanoseconds of the wall clock, as seed material.
uint64_t ClockNanoseconds();

}  // namespace kovra
