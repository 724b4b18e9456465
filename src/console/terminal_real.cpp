// The terminal seam over termios and terminfo: the frame writer's bytes go out in one write, keys
// come in through read() and our own decoder. Every wait blocks in a read until a key, or until
// the wake-up timer's signal at the deadline, so an idle program wakes once a second.
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/encoding.h"
#include "console/fatal.h"
#include "console/frame.h"
#include "console/keydecode.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "console/terminal_modes.h"
#include "console/terminfo_strings.h"
#include "console/termstrings.h"

namespace {

// Long enough for an escape sequence to arrive whole, short enough for Escape to feel instant.
constexpr double kEscapeDelay = 0.025;

struct Terminal {
  bool started = false;
  bool ended = false;
  Encoding encoding;
  KeyDecoder decoder;
  TermStrings strings;
  FrameWriter writer;
  std::string input;          // bytes read and not yet decoded
  double inputSince = 0;      // when the oldest of them arrived
  int rows = 0, columns = 0;  // the terminal's size
  bool tooSmallShown = false;
  bool repaint = true;
  std::string frame;  // one frame's bytes, kept to save allocations
  std::string bells;  // rung since the last frame
};

Terminal terminal;

void endAtExit() {
  terminalEnd(nullptr);
}

void openLocaleEncoding() {
  useUserLocale();
  if (!openEncoding(nl_langinfo(CODESET), &terminal.encoding) &&
      !openEncoding("ANSI_X3.4-1968", &terminal.encoding))
    fatal("The character set of the locale cannot be converted.");
}

void readSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminal.rows = size.ws_row;
    terminal.columns = size.ws_col;
  } else {
    terminal.rows = terminal.strings.lines;
    terminal.columns = terminal.strings.columns;
  }
}

bool roomy() {
  return terminal.rows >= kScreenRows && terminal.columns >= kScreenColumns;
}

// A signal may end the program at any moment: the foot of the screen is where the prompt can go
// without knowing what is shown.
void setExitBytesForSize() {
  const TermStrings& strings = terminal.strings;
  int row = (terminal.rows < kScreenRows ? terminal.rows : kScreenRows) - 1;
  if (row < 0) row = 0;
  setExitBytes(strings.plain + strings.showCursor + strings.cursorAddress[row][0] +
               strings.carriageReturn + strings.newLine);
}

// Signals noted since the last look: a new size or a return from a stop both draw everything.
void takeSignals() {
  if (takeContinue()) terminal.repaint = true;
  if (takeResize()) {
    readSize();
    setExitBytesForSize();
    terminal.repaint = true;
    terminal.tooSmallShown = false;
  }
}

void writeAll(const std::string& bytes) {
  writeToTerminal(bytes.data(), bytes.size());
}

void showTooSmall() {
  std::vector<std::string> lines = {
      "The terminal is too small: " + std::to_string(terminal.columns) + " x " +
          std::to_string(terminal.rows) + ".",
      "KLAVOR-STADIA needs at least 80 x 25.",
      "Please enlarge the window, or press Ctrl-C to end.",
  };
  for (std::string& line : lines)
    if (static_cast<int>(line.size()) > terminal.columns) line.resize(terminal.columns);
  if (static_cast<int>(lines.size()) > terminal.rows) lines.resize(terminal.rows);
  terminal.frame.clear();
  composeNotice(terminal.writer, lines, &terminal.frame);
  writeAll(terminal.frame);
  terminal.tooSmallShown = true;
}

void present(const Screen& screen) {
  takeSignals();
  if (!roomy()) {
    if (!terminal.tooSmallShown) showTooSmall();
    writeAll(terminal.bells);
    terminal.bells.clear();
    terminal.repaint = true;
    return;
  }
  terminal.frame.swap(terminal.bells);
  terminal.bells.clear();
  if (terminal.repaint)
    composeRepaint(terminal.writer, screen, &terminal.frame);
  else
    composeFrame(terminal.writer, screen, &terminal.frame);
  terminal.repaint = false;
  terminal.tooSmallShown = false;
  if (!terminal.frame.empty()) writeAll(terminal.frame);
}

// Milliseconds until the steady clock reaches deadline, rounded up: -1 for no deadline.
int millisecondsUntil(double deadline) {
  if (deadline < 0) return -1;
  double remaining = deadline - steadyNow();
  if (remaining <= 0) return 0;
  return static_cast<int>(std::ceil(remaining * 1000));
}

// Every whole key in the bytes read; with final set, an unfinished one too.
void decodeInput(bool final, std::vector<std::string>* keys) {
  std::size_t at = 0;
  while (at < terminal.input.size()) {
    std::string key;
    std::size_t taken =
        decodeKey(terminal.decoder, std::string_view(terminal.input).substr(at), final, &key);
    if (taken == 0) break;
    keys->push_back(key);
    at += taken;
  }
  terminal.input.erase(0, at);
  if (!terminal.input.empty() && at > 0) terminal.inputSince = steadyNow();
}

enum class Read { bytes, interrupted, wouldBlock, closed };

// One read: it blocks until bytes come or a signal, the wake-up included, ends it.
Read readInput() {
  char bytes[4096];
  ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count > 0) {
    if (terminal.input.empty()) terminal.inputSince = steadyNow();
    terminal.input.append(bytes, static_cast<std::size_t>(count));
    return Read::bytes;
  }
  if (count < 0 && errno == EINTR) return Read::interrupted;
  if (count < 0 && errno == EAGAIN) return Read::wouldBlock;
  return Read::closed;
}

}  // namespace

void terminalStart() {
  if (terminal.started) return;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    fatal("This program needs a terminal: standard input and output must not be redirected.");
  openLocaleEncoding();
  std::string error;
  const char* type = std::getenv("TERM");
  if (!loadTermStrings(type, STDOUT_FILENO, &terminal.strings, &error)) fatal(error);
  setKeyStrings(&terminal.decoder, terminal.strings.keyStrings);
  terminal.decoder.encoding = terminal.encoding;
  catchTerminalSignals();
  if (!takeTerminalModes()) fatal("The terminal's modes cannot be read.");
  startFrameWriter(&terminal.writer, &terminal.strings, &terminal.encoding);
  readSize();
  setExitBytesForSize();
  terminal.started = true;
  std::atexit(endAtExit);
}

void terminalWaitKeys(const Screen& screen, double deadline, std::vector<std::string>* keys) {
  present(screen);
  std::size_t before = keys->size();
  for (;;) {
    // What one read brought is handed up at once; anything typed after it waits in the system
    // for the next call, which the keyboard makes before every key it hands on.
    decodeInput(false, keys);
    if (keys->size() > before) return;
    int timeout = millisecondsUntil(deadline);
    // An unfinished escape sequence is a key of its own once nothing more comes for a moment.
    if (!terminal.input.empty()) {
      int escape =
          static_cast<int>(std::ceil((terminal.inputSince + kEscapeDelay - steadyNow()) * 1000));
      if (escape < 0) escape = 0;
      if (timeout < 0 || escape < timeout) timeout = escape;
    }
    // The common wait, for a key or for the next change of the clock, costs the read alone: the
    // wake-up ends it at the deadline. An unfinished sequence's short wait is polled.
    if (terminal.input.empty() && timeout != 0 && (deadline < 0 || armWakeUp(deadline))) {
      Read result = readInput();
      if (result == Read::bytes) continue;
      if (result == Read::closed) fatal("The terminal was closed.");
      if (result == Read::interrupted) {
        if (terminalSignalWaiting()) {
          present(screen);  // a new size or a return from a stop: everything again
          return;           // the caller looks at the clock and calls again
        }
        takeWakeUp();
        if (deadline >= 0 && steadyNow() >= deadline) return;
        continue;
      }
      // Something made the terminal non-blocking again since the start: poll instead.
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&in, 1, timeout);
    if (ready < 0 && errno == EINTR) {
      if (terminalSignalWaiting()) {
        present(screen);
        return;
      }
      continue;
    }
    if (ready > 0) {
      if ((in.revents & POLLIN) && readInput() != Read::closed) continue;
      if (in.revents & (POLLHUP | POLLERR | POLLNVAL | POLLIN)) fatal("The terminal was closed.");
    }
    if (!terminal.input.empty() && steadyNow() >= terminal.inputSince + kEscapeDelay)
      decodeInput(true, keys);
    if (keys->size() > before) return;
    if (deadline >= 0 && steadyNow() >= deadline) return;
  }
}

bool terminalFits() {
  return !terminal.started || roomy();
}

// The bell goes out with the frame that follows it in the same pass: every wait presents first.
void terminalBeep() {
  if (terminal.started && !terminal.ended) terminal.bells += terminal.strings.audibleBell;
}

void terminalEnd(const Screen* finalScreen, const char* lastLine) {
  if (!terminal.started || terminal.ended) return;
  if (finalScreen != nullptr && roomy() && !terminal.tooSmallShown) {
    terminal.frame.clear();
    composeFrame(terminal.writer, *finalScreen, &terminal.frame);
    writeAll(terminal.frame);
  }
  terminal.ended = true;
  std::string end = terminal.bells;
  composeEnd(terminal.writer, &end);
  if (lastLine != nullptr)
    end += std::string(lastLine) + terminal.strings.carriageReturn + terminal.strings.newLine;
  setExitBytes(std::string());
  writeAll(end);
  giveBackTerminalModes();
}
