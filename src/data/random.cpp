#include "data/random.h"

// splitmix64: one word of state, fast, and good enough to pick typing items.
namespace {

uint64_t nextBits(Random& random) {
  uint64_t z = (random.state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

void seedRandom(Random& random, uint64_t seed) {
  random.state = seed;
}

double unitFromBits(uint64_t bits) {
  // The top 53 bits fill a double's mantissa exactly; the largest value is 1 - 2^-53.
  return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

double nextRandom(Random& random) {
  return unitFromBits(nextBits(random));
}
