// The clock seam: seconds since midnight and the date, from the system clock in the program
// (clock_real.cpp) and from a scripted clock in tests.
#pragma once

#include <string>

// Seconds since midnight, single precision, in hundredths.
float clockNow();
// The same at the clock's full precision, for working out how long to wait.
double clockSeconds();
// "yyyy-mm-dd", today.
std::string dateText();
// "hh:mm:ss", now, rounded to the nearest second.
std::string timeText();

// Whole seconds of a clock reading: a fraction of .50 or more counts as the next second.
long roundSeconds(float seconds);
// "hh:mm:ss" of a reading, rounded as roundSeconds, carrying into minutes and hours.
std::string timeTextOf(float seconds);
// The instant at which the time text next changes: the next hh:mm:ss.50 after now.
double nextSecondBoundary(double now);
// The minute since 1970 that holds a count of seconds since 1970, counted down: a second before
// 1970 lies in the minute before it, not in the one after.
long long epochMinuteOf(long long seconds);

// Seconds of a clock that never steps, from an arbitrary origin: the time base of every wait, so
// that a wall clock set back or forward stretches or cuts no wait.
double steadyNow();

// A game's clock: the wall reading taken at its start, carried on by the steady clock, so a step
// of the wall clock meanwhile neither ends the game early nor makes it last longer. In hundredths,
// as clockNow().
float anchoredReading(float startTime, double startSteady, double steady);
// The steady instant at which that clock reaches reading.
double steadyInstantOf(double reading, float startTime, double startSteady);
