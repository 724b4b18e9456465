#include "console/keyboard.h"

#include <poll.h>

#include <cstdlib>
#include <deque>
#include <vector>

#include "console/cleanup.h"
#include "console/clock.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace {

std::deque<std::string> typedAhead;

std::vector<std::string> arrived;  // kept: a key costs no allocation for the list

// What the keys that arrived mean before anything else sees them: a Ctrl-C, wherever it stands
// among them, is answered first (true), and the other keys then count for nothing; the suspend
// key pauses the program, and is no key of the program's.
bool obeyKeys(bool keep) {
  for (const std::string& key : arrived)
    if (key == kCtrlC) return true;
  const std::string& suspend = terminalSuspendKey();
  for (std::string& key : arrived) {
    if (!suspend.empty() && key == suspend)
      terminalSuspend();
    else if (keep)
      typedAhead.push_back(std::move(key));
  }
  return false;
}

// Every call of the seam goes through here, so no Ctrl-C can wait behind other keys.
bool take(Screen& screen, double deadline) {
  arrived.clear();
  terminalWaitKeys(screen, deadline, &arrived);
  return obeyKeys(true);
}

void collect(Screen& screen, double deadline) {
  if (take(screen, deadline)) breakProgram(screen);
}

// Waits until the steady clock reaches deadline, keeping the keys that arrive.
void sleepUntil(Screen& screen, double deadline) {
  do {
    collect(screen, deadline);
  } while (steadyNow() < deadline);
}

}  // namespace

std::string readKeyUntil(Screen& screen, double deadline) {
  // Keys already typed are taken without waiting, but the terminal is still asked: it presents
  // the screen, and a Ctrl-C typed behind them must not wait its turn.
  collect(screen, typedAhead.empty() ? deadline : kNoWait);
  // A wait may end with no key before its deadline: a new size, a stop, a suspend key.
  while (typedAhead.empty() && steadyNow() < deadline) collect(screen, deadline);
  if (typedAhead.empty()) return std::string();
  std::string key = typedAhead.front();
  typedAhead.pop_front();
  return key;
}

std::string readKeyNow(Screen& screen) {
  return readKeyUntil(screen, kNoWait);
}

std::string waitForKey(Screen& screen) {
  for (;;) {
    std::string key = readKeyUntil(screen, kForever);
    if (!key.empty()) return key;
  }
}

void waitNextSecond(Screen& screen) {
  std::string before = timeText();
  // A real clock may wake a hair before the boundary; sleep again until the text has moved on.
  do {
    double now = clockSeconds();
    sleepUntil(screen, steadyNow() + (nextSecondBoundary(now) - now));
  } while (timeText() == before);
}

void pauseFor(Screen& screen, double seconds) {
  sleepUntil(screen, steadyNow() + seconds);
}

void pauseShowing(Screen& screen, double seconds, const std::string& notice) {
  pauseShowingUntil(screen, seconds, notice, -1);
}

bool pauseShowingUntil(Screen& screen, double seconds, const std::string& notice, int ready) {
  Screen shown = screen;
  if (!notice.empty()) {
    if (shown.column != 1) endLine(shown);
    selectColour(shown, 7);
    writeText(shown, notice);
  }
  double deadline = steadyNow() + seconds;
  do {
    arrived.clear();
    terminalWaitKeys(shown, deadline, &arrived, ready);
    if (obeyKeys(true)) breakProgram(shown);
    pollfd watched{ready, POLLIN, 0};
    if (ready >= 0 && poll(&watched, 1, 0) > 0) return true;
  } while (steadyNow() < deadline);
  return false;
}

void flushKeys(Screen& screen) {
  typedAhead.clear();
  arrived.clear();
  terminalFlushKeys(screen, &arrived);
  if (obeyKeys(false)) breakProgram(screen);
}

void waitForRoom(Screen& screen) {
  collect(screen, kNoWait);
  while (!terminalFits()) collect(screen, kForever);
}

bool breakTyped(Screen& screen) {
  return take(screen, kNoWait);
}

void breakProgram(Screen& screen) {
  removeTemporaryFile();  // the one owner whose destructor this way out does not run
  // Below the screen, never over a row of it: the screen stays as the player saw it.
  terminalEnd(&screen, "*Break*");
  std::exit(130);
}

void resetKeyboard() {
  typedAhead.clear();
}
