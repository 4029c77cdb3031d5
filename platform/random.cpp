/*
 * Every caller in the process shares one generator state. Each draw advances it through SplitMix
 * and returns bits of the mixed result.
 */
#include "platform/random.h"

#include "platform/clock.h"

namespace kovra {

namespace {

uint64_t state = 0x9E3779B97F4A7C15ull;

uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

void RandomSeedFromClock() {
  uint64_t mix = state ^ ClockNanoseconds();
  state = SplitMix(mix);
}

void RandomSeed(uint64_t seed) { state = seed; }

uint32_t RandomU32() { return static_cast<uint32_t>(SplitMix(state) >> 32); }

int32_t RandomBelow(int32_t bound) {
  if (bound <= 0) return 0;
  // The top 32 bits of the 64-bit product fall in 0..bound-1: a draw of 0x80000000 with bound 10
  // gives 5.
  return static_cast<int32_t>((uint64_t{RandomU32()} * static_cast<uint64_t>(bound)) >> 32);
}

}  // namespace kovra
