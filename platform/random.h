#pragma once
// The program's one pseudo-random generator. Seeding mixes fresh clock bits
// into the current state, so two seeds in quick succession still differ.
#include <cstdint>

namespace kovra {

void RandomSeedFromClock();
void RandomSeed(uint64_t seed);  // a fixed sequence, for tests
uint32_t RandomU32();            // the full 32-bit range
// 0 .. bound-1; 0 when bound <= 0.
int32_t RandomBelow(int32_t bound);

}  // namespace kovra
