/*
 * Queues the beeps asked for and paces them: ringBell takes one off and notes when it rang and
 * whose it was, which decides when the next is due and whether addBell takes another key's.
 */
#include "terminal/bells.h"

namespace {

// Every bell still to ring, the game's and the keys'.
int waiting(const Bells& bells) {
  return bells.gameWaiting + bells.keysWaiting;
}

}  // namespace

void addBell(Bells* bells, Beep beep, double now) {
  if (beep == Beep::kGame) {
    bells->keysWaiting = 0;
    ++bells->gameWaiting;
    return;
  }
  // Three keys at 0 leave two waiting and one ringing, so a fourth at 0.1 is dropped.
  int ringing = bells->lastWasKey && now < bells->lastRung + kBellSpacing ? 1 : 0;
  if (bells->keysWaiting + ringing < kMostBells) ++bells->keysWaiting;
}

bool bellDue(const Bells& bells, double now) {
  return waiting(bells) > 0 && now >= bells.lastRung + kBellSpacing;
}

bool ringBell(Bells* bells, double now) {
  if (!bellDue(*bells, now)) return false;
  // Settled before the counts change, since the branch below relies on it.
  bells->lastWasKey = bells->gameWaiting == 0;
  if (bells->lastWasKey)
    --bells->keysWaiting;
  else
    --bells->gameWaiting;
  bells->lastRung = now;
  return true;
}

double nextBellAt(const Bells& bells) {
  return waiting(bells) == 0 ? kForever : bells.lastRung + kBellSpacing;
}
