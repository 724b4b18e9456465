/*
 * Checks that a seed fixes the sequence of random values, that the values spread evenly, and that
 * the conversion from bits stays below 1.
 */
#include "data/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<double> firstValues(uint64_t seed, int count) {
  Random random;
  seedRandom(random, seed);
  std::vector<double> values;
  for (int i = 0; i < count; ++i) values.push_back(nextRandom(random));
  return values;
}

TEST(Random, SameSeedGivesSameSequenceAndOtherSeedsDiffer) {
  EXPECT_EQ(firstValues(42, 100), firstValues(42, 100));
  EXPECT_NE(firstValues(42, 100), firstValues(43, 100));
  EXPECT_NE(firstValues(0, 100), firstValues(1, 100));
}

TEST(Random, ValuesSpreadEvenlyOverTheHalfOpenUnitInterval) {
  std::vector<double> values = firstValues(20240229, 100000);
  std::vector<int> tenths(10);
  for (double v : values) {
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
    // The assertion before this keeps the index at 9 or less; a value of 1 would index past the
    // ten counters.
    ++tenths[static_cast<int>(v * 10)];
  }
  // 10000 expected in each tenth; a sound generator stays well within 5 %.
  for (int count : tenths) {
    EXPECT_GT(count, 9500);
    EXPECT_LT(count, 10500);
  }
}

TEST(Random, BitsBecomeValuesThatNeverReachOne) {
  EXPECT_EQ(unitFromBits(0), 0.0);
  EXPECT_EQ(unitFromBits(~uint64_t{0}), 1.0 - 0x1.0p-53);
  EXPECT_LT(unitFromBits(~uint64_t{0}), 1.0);
  // The shift by 11 moves bit 63 to bit 52, and 2^52 * 2^-53 is 0.5.
  EXPECT_EQ(unitFromBits(uint64_t{1} << 63), 0.5);
}

}  // namespace
