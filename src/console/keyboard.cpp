#include "console/keyboard.h"

#include <cstdlib>

#include "console/clock.h"
#include "console/screen.h"
#include "console/terminal.h"

std::string readKeyUntil(Screen& screen, double deadline) {
  std::string key = terminalWaitKey(screen, deadline);
  if (key == kCtrlC) breakProgram(screen);
  return key;
}

// The present instant, not a fixed past one: the terminal reads a deadline far behind the clock as
// one that lies past midnight.
std::string readKeyNow(Screen& screen) { return readKeyUntil(screen, clockNow()); }

std::string waitForKey(Screen& screen) { return readKeyUntil(screen, -1); }

void waitNextSecond(Screen& screen) {
  std::string before = timeText();
  // A real clock may wake a hair before the boundary; sleep again until the text has moved on.
  do {
    terminalSleepUntil(screen, nextSecondBoundary(clockNow()));
  } while (timeText() == before);
}

// The terminal's sleep already ends the program on Ctrl-C.
void pauseFor(Screen& screen, double seconds) {
  terminalSleepUntil(screen, clockNow() + seconds);
}

void breakProgram(Screen& screen) {
  if (screen.column != 1) endLine(screen);
  writeLine(screen, "*Break*");
  terminalEnd(&screen);
  std::exit(130);
}
