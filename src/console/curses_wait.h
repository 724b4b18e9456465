// How long a wait for a clock deadline blocks, with the clock starting again at 0 at midnight.
#pragma once

// Milliseconds for curses' timeout: -1 for a negative deadline (for ever), 0 once the reading
// has reached the deadline, else a little past it, so that the clock reads the deadline on
// waking.
int waitMilliseconds(double deadline, float now);
