/*
 * Draws numbers from one 64-bit Mersenne Twister kept for the whole process, seeded from the clock
 * on first use until SeedRandom reseeds it.
 */
#include "platform/Random.h"

#include <chrono>
#include <random>

namespace plat {

namespace {
std::mt19937_64& Generator() {
  static std::mt19937_64 generator(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  return generator;
}
}  // namespace

void SeedRandom(uint64_t seed) { Generator().seed(seed); }

int RandomBelow(int n) {
  if (n < 1) return 0;
  return int(std::uniform_int_distribution<int>(0, n - 1)(Generator()));
}

}  // namespace plat
