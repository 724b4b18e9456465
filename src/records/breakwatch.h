// Long work on the files looks at the keyboard a few times a second, by the steady clock, so
// that a Ctrl-C typed meanwhile ends the program at once however large the files are.
#pragma once

struct Screen;

struct BreakWatch {
  Screen* screen = nullptr;  // none: nothing is watched
  double nextLook = 0;       // steadyNow() of the next look at the keyboard
  long stride = 1;           // calls between two readings of the clock
  long countdown = 1;
};

// A watch for work that calls it every stride steps, chosen so that stride steps take well
// under a tenth of a second; its first look comes a tenth of a second after the start, so
// that short work never presents the screen in passing.
BreakWatch startBreakWatch(Screen* screen, long stride);
// True when a Ctrl-C has been typed; the other keys typed are kept for later reads.
bool lookForBreak(BreakWatch& watch);
// Ends the program as a Ctrl-C does.
[[noreturn]] void breakWatched(BreakWatch& watch);

// A step of the work: cheap but for every stride-th call, which may read the clock.
inline bool breakSeen(BreakWatch& watch) {
  return --watch.countdown <= 0 && lookForBreak(watch);
}
// The same, for work that leaves nothing to put in order: a Ctrl-C ends the program.
inline void endOnBreak(BreakWatch& watch) {
  if (breakSeen(watch)) breakWatched(watch);
}
