#include "console/clock.h"

#include <cmath>
#include <cstdio>

long roundSeconds(float seconds) {
  return static_cast<long>(std::floor(double(seconds) + 0.5));
}

std::string timeTextOf(float seconds) {
  long whole = roundSeconds(seconds) % 86400;  // 23:59:59.50 reads as 00:00:00
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

std::string timeText() {
  return timeTextOf(clockNow());
}

double nextSecondBoundary(double now) {
  return std::floor(now + 0.5) + 0.5;
}

long long epochMinuteOf(long long seconds) {
  long long minute = seconds / 60;  // toward zero
  return seconds % 60 < 0 ? minute - 1 : minute;
}

float anchoredReading(float startTime, double startSteady, double steady) {
  // Truncated to hundredths like the system clock; the guard keeps an instant that lies exactly
  // on a hundredth from reading as the one before it.
  double reading = double(startTime) + (steady - startSteady);
  return static_cast<float>(std::floor(reading * 100.0 + 1e-6) / 100.0);
}

double steadyInstantOf(double reading, float startTime, double startSteady) {
  return startSteady + (double(reading) - double(startTime));
}
