// The clock seam over the system's clocks: the local wall clock for the time and the date, the
// monotonic clock for waits.
#include <time.h>

#include <limits>

#include "console/clock.h"

namespace {

// localtime_r is the costly part of a reading and its answer moves on only with the seconds:
// the zone's offset and the date are kept for the minute in which they were read, so a pass of
// the game reads the clock without it. A change of summer time falls on a whole minute.
struct LocalMinute {
  // Seconds since the epoch / 60, rounded down; none yet at first. Minute -1 is a real one, the
  // last of 1969.
  time_t minute = std::numeric_limits<time_t>::min();
  long offset = 0;  // seconds east of UTC
  tm local{};       // at the start of that minute
};

LocalMinute cache;

const LocalMinute& localMinuteOf(time_t seconds) {
  time_t minute = static_cast<time_t>(epochMinuteOf(seconds));
  if (minute != cache.minute) {
    time_t start = minute * 60;
    // It fails only for a year that an int cannot hold, which no clock reads.
    localtime_r(&start, &cache.local);
    cache.offset = cache.local.tm_gmtoff;
    cache.minute = minute;
  }
  return cache;
}

// clock_gettime fails only for a clock the system does not have; both of these it always has.
timespec wallNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

}  // namespace

float clockNow() {
  timespec now = wallNow();
  const LocalMinute& local = localMinuteOf(now.tv_sec);
  long seconds = static_cast<long>((now.tv_sec + local.offset) % 86400);
  if (seconds < 0) seconds += 86400;
  long hundredths = now.tv_nsec / 10000000;  // truncated, as the system clock reads
  return static_cast<float>((seconds * 100 + hundredths) / 100.0);
}

double clockSeconds() {
  timespec now = wallNow();
  const LocalMinute& local = localMinuteOf(now.tv_sec);
  long seconds = static_cast<long>((now.tv_sec + local.offset) % 86400);
  if (seconds < 0) seconds += 86400;
  return double(seconds) + double(now.tv_nsec) / 1e9;
}

double steadyNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::string dateText() {
  timespec now = wallNow();
  const LocalMinute& local = localMinuteOf(now.tv_sec);
  char text[32];  // room for any year an int holds, so strftime cannot run out of it
  strftime(text, sizeof text, "%Y-%m-%d", &local.local);
  return text;
}
