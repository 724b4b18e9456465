#include "console/clock.h"

#include <cmath>
#include <cstdio>

long roundSeconds(float seconds) { return static_cast<long>(std::floor(double(seconds) + 0.5)); }

std::string timeTextOf(float seconds) {
  long whole = roundSeconds(seconds) % 86400;  // 23:59:59.50 reads as 00:00:00
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

std::string timeText() { return timeTextOf(clockNow()); }

double nextSecondBoundary(float now) { return double(roundSeconds(now)) + 0.5; }
