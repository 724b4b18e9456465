#include "console/curses_wait.h"

#include <gtest/gtest.h>

TEST(CursesWaitTest, DeadlineBecomesTimeout) {
  const struct {
    double deadline;
    float now;
    int milliseconds;
  } cases[] = {
      {-1, 36000.0f, -1},          // for ever
      {36000.5, 36000.0f, 510},    // a little past, so the clock reads the deadline on waking
      {36000.5, 36000.5f, 0},      // reached
      {36000.5, 36000.75f, 0},     // passed
      {86400.5, 86399.75f, 760},   // across midnight, before it
      {86400.5, 0.25f, 260},       // across midnight, the clock has wrapped
      {86400.5, 0.75f, 0},         // and passed the deadline
      {0.5, 86399.75f, 760},       // a deadline already counted from the new day
  };
  for (const auto& c : cases)
    EXPECT_EQ(waitMilliseconds(c.deadline, c.now), c.milliseconds)
        << c.deadline << " at " << c.now;
}
