// The clock seam over the system's local wall clock.
#include <time.h>

#include "console/clock.h"

namespace {
struct Reading {
  tm local;
  long hundredths;  // of the second
};

Reading readClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  Reading reading{};
  localtime_r(&now.tv_sec, &reading.local);
  reading.hundredths = now.tv_nsec / 10000000;
  return reading;
}
}  // namespace

float clockNow() {
  Reading reading = readClock();
  long seconds = reading.local.tm_hour * 3600L + reading.local.tm_min * 60L + reading.local.tm_sec;
  return static_cast<float>((seconds * 100 + reading.hundredths) / 100.0);
}

std::string dateText() {
  Reading reading = readClock();
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d", &reading.local);
  return text;
}
