// The clock seam: seconds since midnight and the date, from the system clock in the program
// (clock_real.cpp) and from a scripted clock in tests.
#pragma once

#include <string>

// Seconds since midnight, single precision, in hundredths.
float clockNow();
// "yyyy-mm-dd", today.
std::string dateText();
// "hh:mm:ss", now, rounded to the nearest second.
std::string timeText();

// Whole seconds of a clock reading: a fraction of .50 or more counts as the next second.
long roundSeconds(float seconds);
// "hh:mm:ss" of a reading, rounded as roundSeconds, carrying into minutes and hours.
std::string timeTextOf(float seconds);
// The instant at which the time text next changes: the next hh:mm:ss.50 after now.
double nextSecondBoundary(float now);
