#include "console/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockTest, HalfASecondCountsAsTheNext) {
  struct Case {
    float seconds;
    long whole;
    const char* text;
  } cases[] = {
      {0.0f, 0, "00:00:00"},
      {100.49f, 100, "00:01:40"},
      {100.50f, 101, "00:01:41"},
      {59.5f, 60, "00:01:00"},          // carries into the minutes
      {3599.5f, 3600, "01:00:00"},      // and into the hours
      {45296.0f, 45296, "12:34:56"},
      {86399.49f, 86399, "23:59:59"},
      {86399.5f, 86400, "00:00:00"},    // the day is over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(roundSeconds(c.seconds), c.whole);
    EXPECT_EQ(timeTextOf(c.seconds), c.text);
  }
}

TEST(ClockTest, TheTextChangesAtTheNextHalfSecond) {
  struct Case {
    float now;
    double boundary;
  } cases[] = {
      {36000.0f, 36000.5}, {36000.49f, 36000.5}, {36000.5f, 36001.5},
      {36000.99f, 36001.5}, {0.0f, 0.5},       {86399.6f, 86400.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    EXPECT_DOUBLE_EQ(nextSecondBoundary(c.now), c.boundary);
    EXPECT_NE(timeTextOf(static_cast<float>(c.boundary)), timeTextOf(c.now));
  }
}

}  // namespace
