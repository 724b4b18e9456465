// The terminal seam over ncursesw. Every wait blocks in curses' poll-based timeout until a key
// or the deadline, so an idle program wakes once a second.
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "console/cleanup.h"
#include "console/clock.h"
#include "console/curses_api.h"
#include "console/curses_colour.h"
#include "console/curses_keys.h"
#include "console/curses_present.h"
#include "console/curses_wait.h"
#include "console/fatal.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace {

// Long enough for an escape sequence to arrive whole, short enough for Escape to feel instant.
constexpr int kEscapeDelayMilliseconds = 25;

struct Terminal {
  bool started = false;
  bool ended = false;
  bool alternateScreen = false;  // the terminal keeps the curses screen apart from the shell's
  bool breakTyped = false;       // Ctrl-C while the terminal was too small
  Presenter presenter;
  std::deque<std::string> pending;  // keys that arrived while the program slept
};

Terminal terminal;

bool hasCapability(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<char*>(-1) && *capability;
}

bool roomy() { return LINES >= kScreenRows && COLS >= kScreenColumns; }

void endForSignal(int signalNumber) {
  removeTemporaryFile();
  if (terminal.started && !terminal.ended) {
    terminal.ended = true;
    endwin();
  }
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

void catchSignals() {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                           SIGABRT}) {
    struct sigaction action {};
    action.sa_handler = endForSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
  }
}

void endAtExit() { terminalEnd(nullptr); }

void useUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0 &&
      std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
    fatal("This program needs a UTF-8 locale, and C.UTF-8 is not installed.");
  // Numbers are written with a decimal point whatever the user's locale says.
  std::setlocale(LC_NUMERIC, "C");
}

// A read that fails while the terminal has hung up would fail again at once, for ever.
void checkTerminalThere() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, 0) == 1 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)))
    fatal("The terminal was closed.");
}

// One read from curses within timeout milliseconds (-1: no limit). False when nothing came;
// true with the key text, which is empty for a resize or a key the program has no use for.
bool readInput(int timeout, std::string* key) {
  wtimeout(stdscr, timeout);
  wint_t value = 0;
  int status = wget_wch(stdscr, &value);
  if (status == ERR) {
    checkTerminalThere();
    return false;
  }
  if (status == KEY_CODE_YES && value == KEY_RESIZE) {
    terminal.presenter.repaint = true;
    key->clear();
    return true;
  }
  *key = keyTextOf(status, value);
  return true;
}

void showTooSmall() {
  char size[64];
  std::snprintf(size, sizeof size, "The terminal is too small: %d x %d.", COLS, LINES);
  const char* lines[] = {size, "KLAVOR-STADIA needs at least 80 x 25.",
                         "Please enlarge the window, or press Ctrl-C to end."};
  werase(stdscr);
  for (int y = 0; y < 3 && y < LINES; ++y) mvwaddnstr(stdscr, y, 0, lines[y], COLS);
  wrefresh(stdscr);
}

// While the terminal is smaller than the screen, shows why and waits for it to grow; keys typed
// meanwhile are lost, except Ctrl-C, which the next read returns.
void waitForRoom() {
  while (!roomy() && !terminal.breakTyped) {
    showTooSmall();
    std::string key;
    if (readInput(-1, &key) && key == kCtrlC) terminal.breakTyped = true;
    terminal.presenter.repaint = true;
  }
}

void presentScreen(const Screen& screen) {
  waitForRoom();
  if (terminal.breakTyped) return;
  if (terminal.presenter.repaint) {
    werase(stdscr);
    clearok(stdscr, TRUE);
  }
  presentCells(terminal.presenter, screen, stdscr);
  wrefresh(stdscr);
}

// Ctrl-C ends the program at once also while it sleeps, as the next read of a key would.
[[noreturn]] void endWithBreak(const Screen& screen) {
  Screen shown = screen;
  breakProgram(shown);
}

bool takeBreak() {
  if (!terminal.breakTyped) return false;
  terminal.breakTyped = false;
  return true;
}

}  // namespace

void terminalStart() {
  if (terminal.started) return;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    fatal("This program needs a terminal: standard input and output must not be redirected.");
  useUtf8Locale();
  // Ours before curses starts, so that curses leaves them to us.
  catchSignals();
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    const char* type = std::getenv("TERM");
    fatal(std::string("This terminal type is unknown: TERM=") + (type ? type : "(unset)") + ".");
  }
  terminal.started = true;
  std::atexit(endAtExit);
  settleCursesOutput();
  raw();  // Ctrl-C arrives as a key, and so do Ctrl-S, Ctrl-Q and Ctrl-Z
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  typeahead(-1);  // every present completes, even while keys keep coming
  set_escdelay(kEscapeDelayMilliseconds);
  defineFallbackKeys();
  if (has_colors() && start_color() == OK) {
    setupColourPairs(use_default_colors() == OK);
    terminal.presenter.hasColours = true;
  }
  terminal.alternateScreen = hasCapability(enter_ca_mode);
  waitForRoom();
}

std::string terminalWaitKey(const Screen& screen, double deadline) {
  presentScreen(screen);
  if (takeBreak()) return kCtrlC;
  if (!terminal.pending.empty()) {
    std::string key = terminal.pending.front();
    terminal.pending.pop_front();
    return key;
  }
  for (;;) {
    // A deadline already reached still takes a key that is there.
    int timeout = waitMilliseconds(deadline, clockNow());
    std::string key;
    if (readInput(timeout, &key)) {
      if (terminal.presenter.repaint) {
        presentScreen(screen);
        if (takeBreak()) return kCtrlC;
      }
      if (!key.empty()) return key;
    }
    if (timeout == 0) return std::string();
  }
}

void terminalSleepUntil(const Screen& screen, double deadline) {
  presentScreen(screen);
  for (;;) {
    if (takeBreak() || std::find(terminal.pending.begin(), terminal.pending.end(), kCtrlC) !=
                           terminal.pending.end())
      endWithBreak(screen);
    int timeout = waitMilliseconds(deadline, clockNow());
    if (timeout <= 0) return;  // a negative deadline does not sleep at all
    std::string key;
    if (!readInput(timeout, &key)) continue;
    if (terminal.presenter.repaint) presentScreen(screen);
    if (!key.empty()) terminal.pending.push_back(key);
  }
}

void terminalFlush() {
  if (!terminal.started) return;
  // Ctrl-C is the one key no flush may lose: it ends the program.
  bool ctrlC = terminal.breakTyped;
  for (const std::string& key : terminal.pending) ctrlC = ctrlC || key == kCtrlC;
  std::string key;
  while (readInput(0, &key)) ctrlC = ctrlC || key == kCtrlC;
  flushinp();
  terminal.pending.clear();
  if (ctrlC) terminal.pending.push_back(kCtrlC);
}

void terminalBeep() {
  if (terminal.started && !terminal.ended) beep();
}

void terminalEnd(const Screen* finalScreen) {
  if (!terminal.started || terminal.ended) return;
  terminal.ended = true;
  Presenter& presenter = terminal.presenter;
  if (finalScreen != nullptr) {
    if (!terminal.alternateScreen && roomy()) {
      presentCells(presenter, *finalScreen, stdscr);
      wrefresh(stdscr);
    }
    std::copy(&finalScreen->cells[0][0], &finalScreen->cells[0][0] + kScreenRows * kScreenColumns,
              &presenter.shown[0][0]);
  }
  endwin();
  // endwin() left the alternate screen and with it the program's last screen: show it again on
  // the normal screen, below what the shell showed before. Without an alternate screen it is
  // still there, and the shell's prompt goes below it.
  if (terminal.alternateScreen)
    printScreenLines(presenter.shown, presenter.hasColours);
  else if (visibleRows(presenter.shown) >= LINES)
    std::fputc('\n', stdout);
  std::fflush(stdout);
}
