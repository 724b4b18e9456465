/*
 * Keeps a count of waiting beeps and the instant of the last ring; a bell rung less than
 * kBellSpacing ago still takes one of the kMostBells places.
 */
#include "terminal/bells.h"

void addBell(Bells* bells, double now) {
  int ringing = now < bells->lastRung + kBellSpacing ? 1 : 0;
  if (bells->waiting + ringing < kMostBells) ++bells->waiting;
}

bool bellDue(const Bells& bells, double now) {
  return bells.waiting > 0 && now >= bells.lastRung + kBellSpacing;
}

bool ringBell(Bells* bells, double now) {
  if (!bellDue(*bells, now)) return false;
  --bells->waiting;
  bells->lastRung = now;
  return true;
}

double nextBellAt(const Bells& bells) {
  return bells.waiting == 0 ? kForever : bells.lastRung + kBellSpacing;
}
