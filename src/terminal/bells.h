// The console's beeps as a terminal rings them: each at least kBellSpacing after the one before,
// which terminals would merge with it; the game's own all rung, a key's capped at kMostBells.
#pragma once

#include <limits>

#include "terminal/wall.h"

#include "console/terminal.h"

inline constexpr double kBellSpacing = 0.2;
inline constexpr int kMostBells = 3;

struct Bells {
  int gameWaiting = 0;  // rung before any key's
  int keysWaiting = 0;
  double lastRung = -std::numeric_limits<double>::infinity();  // a steady instant
  bool lastWasKey = false;  // the bell rung last was a key's
};

// One more beep asked for at now. A game's beep is never dropped, and the key bells still
// waiting are; a key's bell is dropped when kMostBells key bells are already waiting or ringing
// (the last one rang less than kBellSpacing ago).
void addBell(Bells* bells, Beep beep, double now);
// Whether a waiting bell is due at now.
bool bellDue(const Bells& bells, double now);
// The same, and if so it counts as rung then: the game's first, in the order asked for.
bool ringBell(Bells* bells, double now);
// The steady instant at which the next waiting bell is due; kForever when none waits.
double nextBellAt(const Bells& bells);
