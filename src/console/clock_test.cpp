#include "console/clock.h"

#include <gtest/gtest.h>

#include "testing/fake_terminal.h"

namespace {

TEST(ClockTest, HalfASecondCountsAsTheNext) {
  struct Case {
    float seconds;
    long whole;
    const char* text;
  } cases[] = {
      {0.0f, 0, "00:00:00"},         {100.49f, 100, "00:01:40"},
      {100.50f, 101, "00:01:41"},    {59.5f, 60, "00:01:00"},  // carries into the minutes
      {3599.5f, 3600, "01:00:00"},                             // and into the hours
      {45296.0f, 45296, "12:34:56"}, {86399.49f, 86399, "23:59:59"},
      {86399.5f, 86400, "00:00:00"},  // the day is over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(roundSeconds(c.seconds), c.whole);
    EXPECT_EQ(timeTextOf(c.seconds), c.text);
  }
}

// The date and the zone's offset are those of the minute's start: a second of the last minute
// of a day before 1970 must not be taken for the next day's first.
TEST(ClockTest, ASecondLiesInTheMinuteThatBeganBeforeIt) {
  struct Case {
    long long seconds, minute;
  } cases[] = {
      {0, 0},    {59, 0},         {60, 1},
      {-1, -1},  {-30, -1},       {-60, -1},
      {-61, -2}, {-86401, -1441}, {1700000000, 28333333},
  };
  for (const Case& c : cases) EXPECT_EQ(epochMinuteOf(c.seconds), c.minute) << c.seconds;
}

TEST(ClockTest, TheTextChangesAtTheNextHalfSecond) {
  struct Case {
    float now;
    double boundary;
  } cases[] = {
      {36000.0f, 36000.5},  {36000.49f, 36000.5}, {36000.5f, 36001.5},
      {36000.99f, 36001.5}, {0.0f, 0.5},          {86399.6f, 86400.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    EXPECT_DOUBLE_EQ(nextSecondBoundary(c.now), c.boundary);
    EXPECT_NE(timeTextOf(static_cast<float>(c.boundary)), timeTextOf(c.now));
  }
}

// The fake clock reads as the system clock does: truncated to hundredths, so x.495 is still x.49
// and the countdown and the time text turn only at x.50.
TEST(ClockTest, TheTestClockTruncatesToHundredthsLikeTheSystemClock) {
  struct Case {
    double at;
    float reading;
    const char* text;
  } cases[] = {
      {36000.49, 36000.49f, "10:00:00"},  {36000.495, 36000.49f, "10:00:00"},
      {36000.499, 36000.49f, "10:00:00"}, {36000.50, 36000.50f, "10:00:01"},
      {36000.29, 36000.29f, "10:00:00"},  // a double just below .29 still reads .29
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    resetFakeConsole(c.at);
    EXPECT_FLOAT_EQ(clockNow(), c.reading);
    EXPECT_EQ(timeText(), c.text);
  }
}

TEST(ClockTest, AnAnchoredClockFollowsTheSteadyClockFromItsStart) {
  struct Case {
    float start;
    double startSteady, steady;
    float reading;
  } cases[] = {
      {36000.5f, 100.0, 100.0, 36000.5f},
      {36000.5f, 100.0, 159.995, 36060.49f},
      {36000.5f, 100.0, 160.0, 36060.5f},
      {86279.5f, 5.0, 75.0, 86349.5f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(anchoredReading(c.start, c.startSteady, c.steady), c.reading);
    // Waking at the instant a reading is due reads that reading, not the hundredth before.
    double due = steadyInstantOf(c.reading, c.start, c.startSteady);
    EXPECT_FLOAT_EQ(anchoredReading(c.start, c.startSteady, due), c.reading);
  }
}

}  // namespace
