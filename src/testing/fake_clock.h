// The clock seam for tests: a clock that moves only when the program waits, as the fake terminal
// moves it, so a whole game runs in milliseconds; its wall reading can be stepped as an NTP step
// or the end of summer time would.
#pragma once

#include <string>

struct FakeClock {
  double now = 36000.0;  // the steady clock; 10:00:00 on the wall until a scripted clock step
  double steadyStep = 0;  // how far the steady clock moves at every reading: work takes time
  std::string date = "1996-07-31";
  int waits = 0;  // blocking waits that moved it
};

FakeClock& fakeClock();
void resetFakeClock(double now = 36000.0, std::string date = "1996-07-31");
// Moves the clock on to steady time t, counting a wait; never back.
void moveFakeClockTo(double t);
// Sets the wall clock by seconds at steady time at; the steady clock runs on.
void scriptClockStep(double at, double seconds);
