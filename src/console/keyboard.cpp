#include "console/keyboard.h"

#include <poll.h>

#include <cstdlib>

#include "console/cleanup.h"
#include "console/clock.h"
#include "console/console_state.h"
#include "console/screen.h"
#include "console/terminal.h"

ConsoleState consoleState;

namespace {

// What the keys that arrived mean before anything else sees them: a Ctrl-C, wherever it stands
// among them, is answered first (true), and the other keys then count for nothing; the suspend
// key pauses the program, and is no key of the program's.
bool obeyKeys(bool keep) {
  for (const std::string& key : consoleState.arrived)
    if (key == kCtrlC) return true;
  const std::string& suspend = terminalSuspendKey();
  for (std::string& key : consoleState.arrived) {
    if (!suspend.empty() && key == suspend)
      terminalSuspend();
    else if (keep)
      consoleState.typedAhead.push_back(std::move(key));
  }
  return false;
}

// Every wait for keys goes through here, so no Ctrl-C can wait behind other keys: the keys that
// arrive before deadline are typed ahead; true, and none of them kept, when a Ctrl-C is among them.
bool receiveKeys(Screen& screen, double deadline, int ready = -1) {
  consoleState.arrived.clear();
  terminalWaitKeys(screen, deadline, &consoleState.arrived, ready);
  return obeyKeys(true);
}

// The same, ending the program at a Ctrl-C.
void receiveKeysOrBreak(Screen& screen, double deadline, int ready = -1) {
  if (receiveKeys(screen, deadline, ready)) breakProgram(screen);
}

// Waits until the steady clock reaches deadline, keeping the keys that arrive; true, earlier,
// once ready (a descriptor, when not -1) can be read.
bool sleepUntil(Screen& screen, double deadline, int ready = -1) {
  do {
    receiveKeysOrBreak(screen, deadline, ready);
    // The wait may have ended for a key: ready is looked at again. A look the system refuses
    // (EINTR, ENOMEM) counts as not ready, and the next round looks again.
    pollfd watched{ready, POLLIN, 0};
    if (ready >= 0 && poll(&watched, 1, 0) > 0) return true;
  } while (steadyNow() < deadline);
  return false;
}

}  // namespace

std::string readKeyUntil(Screen& screen, double deadline) {
  // Keys already typed are taken without waiting, but the terminal is still asked: it presents
  // the screen, and a Ctrl-C typed behind them must not wait its turn.
  std::deque<std::string>& typedAhead = consoleState.typedAhead;
  receiveKeysOrBreak(screen, typedAhead.empty() ? deadline : kNoWait);
  // A wait may end with no key before its deadline: a new size, a stop, a suspend key.
  while (typedAhead.empty() && steadyNow() < deadline) receiveKeysOrBreak(screen, deadline);
  if (typedAhead.empty()) return std::string();
  std::string key = std::move(typedAhead.front());
  typedAhead.pop_front();
  return key;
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
  return sleepUntil(shown, steadyNow() + seconds, ready);
}

void flushKeys(Screen& screen) {
  consoleState.typedAhead.clear();
  consoleState.arrived.clear();
  terminalFlushKeys(screen, &consoleState.arrived);
  if (obeyKeys(false)) breakProgram(screen);
}

void waitForRoom(Screen& screen) {
  receiveKeysOrBreak(screen, kNoWait);
  while (!terminalFits()) receiveKeysOrBreak(screen, kForever);
}

bool breakTyped(Screen& screen) {
  return receiveKeys(screen, kNoWait);
}

void breakProgram(Screen& screen) {
  removeTemporaryFile();  // the one owner whose destructor this way out does not run
  // Below the screen, never over a row of it: the screen stays as the player saw it.
  terminalEnd(&screen, "*Break*");
  std::exit(130);
}
