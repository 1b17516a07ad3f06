#pragma once
// The process-wide random generator: seeded once at start-up (and by tests for repeatable runs),
// drawn from wherever the system wants a random number.
#include <cstdint>

namespace plat {

void SeedRandom(uint64_t seed);
// A whole number from 0 to n - 1; 0 when n is below 1.
int RandomBelow(int n);

}  // namespace plat
