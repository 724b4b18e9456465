// The pseudo-random generator behind the drawing of items: values uniform in [0, 1), never 1.
#pragma once

#include <cstdint>

struct Random {
  uint64_t state = 0;
};

void seedRandom(Random& random, uint64_t seed);
// Uniform in [0, 1), made from the generator's integer bits so it can never reach 1.
double nextRandom(Random& random);
// The value nextRandom makes of 64 random bits.
double unitFromBits(uint64_t bits);
