#include "console/curses_wait.h"

#include <cmath>

namespace {
constexpr double kDay = 86400;
// The clock reads in hundredths, rounded to single precision: waking this much late makes
// sure the reading has passed the deadline and the wait is not repeated.
constexpr int kSlackMilliseconds = 10;
}  // namespace

int waitMilliseconds(double deadline, float now) {
  if (deadline < 0) return -1;
  // A deadline half a day or more behind the reading lies on the next day (86400.5 against a
  // clock wrapped to 0.3), one as far ahead on the day before.
  double remaining = deadline - now;
  if (remaining <= -kDay / 2)
    remaining += kDay;
  else if (remaining > kDay / 2)
    remaining -= kDay;
  if (remaining <= 0) return 0;
  return static_cast<int>(std::ceil(remaining * 1000)) + kSlackMilliseconds;
}
