/*
 * Two gates stand before the keyboard: a countdown of calls, then a clock deadline that moves on
 * only when the keyboard is read.
 */
#include "records/breakwatch.h"

#include "console/clock.h"
#include "console/keyboard.h"

namespace {

// A Ctrl-C takes effect within this, plus the stride's own time.
constexpr double kLookInterval = 0.1;

}  // namespace

BreakWatch startBreakWatch(Screen* screen, long stride) {
  BreakWatch watch;
  watch.screen = screen;
  watch.stride = watch.countdown = stride < 1 ? 1 : stride;
  watch.nextLook = steadyNow() + kLookInterval;
  return watch;
}

bool lookForBreak(BreakWatch& watch) {
  // Refilled before the early returns, or every later step would come here too.
  watch.countdown = watch.stride;
  if (watch.screen == nullptr) return false;
  double now = steadyNow();
  if (now < watch.nextLook) return false;
  watch.nextLook = now + kLookInterval;
  return breakTyped(*watch.screen);
}

void breakWatched(BreakWatch& watch) {
  breakProgram(*watch.screen);
}
