// The console's beeps as a terminal rings them: each at least kBellSpacing after the one before,
// since terminals merge bells that come closer (xterm by default within 200 ms), and at most
// kMostBells waiting, so that a flood of refused keys rings three times, not thousands.
#pragma once

#include <limits>

#include "terminal/wall.h"

#include "console/terminal.h"

inline constexpr double kBellSpacing = 0.2;
inline constexpr int kMostBells = 3;

struct Bells {
  int waiting = 0;
  double lastRung = -std::numeric_limits<double>::infinity();  // a steady instant
};

// One more beep asked for at now; dropped when kMostBells are already waiting or ringing (the
// last one rang less than kBellSpacing ago).
void addBell(Bells* bells, double now);
// Whether a waiting bell is due at now.
bool bellDue(const Bells& bells, double now);
// The same, and if so it counts as rung then.
bool ringBell(Bells* bells, double now);
// The steady instant at which the next waiting bell is due; kForever when none waits.
double nextBellAt(const Bells& bells);
