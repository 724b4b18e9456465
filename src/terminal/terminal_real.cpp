// The terminal seam over termios and terminfo: the frame writer's bytes go out as far as the
// terminal takes them, keys come in through read() and our own decoder. Every wait is one
// pselect(): its timeout is measured from the steady clock the deadlines are read from, and the
// signals it must see are let through for the wait alone, so none can slip in before it.
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/clock.h"
#include "console/descriptors.h"
#include "console/encoding.h"
#include "console/fatal.h"
#include "console/screen.h"
#include "console/signalhold.h"
#include "console/terminal.h"
#include "terminal/bells.h"
#include "terminal/frame.h"
#include "terminal/keyinput.h"
#include "terminal/terminal_modes.h"
#include "terminal/terminfo_strings.h"
#include "terminal/termstrings.h"

namespace {

// How long the end waits for a terminal that takes nothing before it ends without it.
constexpr double kEndPatience = 0.5;

// What the program says when it finds its terminal gone.
constexpr char kClosed[] = "The terminal was closed.";

// The terminal as the program has it, from its start to its end: the real seam's one state.
struct Terminal {
  bool started = false;
  bool ended = false;
  KeyInput input;  // its decoder owns the terminal's encoding, which the frame writer reads too
  TermStrings strings;
  FrameWriter writer;
  TerminalModes modes;
  int rows = 0, columns = 0;  // the terminal's size
  bool tooSmallShown = false;
  bool repaint = true;
  // Bytes composed for the terminal; the next frame is composed only once it has taken them
  // all, so a terminal that reads slowly, or not at all, gets fewer frames, never a backlog.
  std::string out;
  std::size_t written = 0;  // how many of out it has taken
  Bells bells;
  std::string suspendKey;  // the key the suspend character of the saved modes decodes to
};

Terminal terminal;

void endAtExit() {
  terminalEnd(nullptr);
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

bool screenFits() {
  return screenFitsIn(terminal.rows, terminal.columns);
}

// A signal may end the program at any moment: the foot of the screen is where the prompt can go
// without knowing what is shown.
void setExitBytesForSize() {
  const TermStrings& strings = terminal.strings;
  int row = (terminal.rows < kScreenRows ? terminal.rows : kScreenRows) - 1;
  if (row < 0) row = 0;
  setExitBytes(&terminal.modes, strings.plain + strings.showCursor + strings.cursorAddress[row][0] +
                                    strings.carriageReturn + strings.newLine);
}

// The start, a new size, or a terminal that may have been anyone's: its size read again,
// everything anew.
void startOver() {
  readSize();
  setExitBytesForSize();
  terminal.repaint = true;
  terminal.tooSmallShown = false;
}

bool outputWaiting() {
  return terminal.written < terminal.out.size();
}

void sendOutput() {
  if (!outputWaiting()) return;
  std::size_t left = terminal.out.size() - terminal.written;
  std::size_t done = writeToTerminal(terminal.out.data() + terminal.written, left);
  terminal.written += done;
  // A terminal that is gone gets nothing more; its input tells the program so.
  if (done < left && errno != EAGAIN && errno != EWOULDBLOCK) terminal.written = terminal.out.size();
  if (!outputWaiting()) {
    terminal.out.clear();
    terminal.written = 0;
  }
}

// After a stop: raw again, and everything anew.
bool resumeTerminal(std::string* err) {
  if (!reenterRawModes(&terminal.modes, err)) return false;
  startOver();
  return true;
}

bool stopProgram(bool wholeGroup, std::string* err) {
  terminal.out.clear();  // the repaint after the stop says it all again
  terminal.written = 0;
  return stopUntilContinued(&terminal.modes, wholeGroup, err) && resumeTerminal(err);
}

// The signals noted since the last look: a stop asked for, a return from a stop or a new size.
// *answered when there was one: each draws everything again.
bool answerSignals(bool* answered, std::string* err) {
  *answered = false;
  if (consumeStopRequest(&terminal.modes)) {
    if (!stopProgram(false, err)) return false;
    *answered = true;
  }
  if (consumeContinue(&terminal.modes)) {
    if (!resumeTerminal(err)) return false;
    *answered = true;
  }
  if (consumeResize(&terminal.modes)) {
    startOver();
    *answered = true;
  }
  return true;
}

void composeTooSmall() {
  std::vector<std::string> lines = {
      "The terminal is too small: " + std::to_string(terminal.columns) + " x " +
          std::to_string(terminal.rows) + ".",
      "KLAVOR-STADIA needs at least 80 x 25.",
      "Please enlarge the window, or press Ctrl-C to end.",
  };
  for (std::string& line : lines)
    if (static_cast<int>(line.size()) > terminal.columns) line.resize(terminal.columns);
  if (static_cast<int>(lines.size()) > terminal.rows) lines.resize(terminal.rows);
  composeNotice(terminal.writer, lines, &terminal.out);
  terminal.tooSmallShown = true;
}

// The bell that is due, then the cells that changed, when the terminal has taken what it had.
bool present(const Screen& screen, std::string* err) {
  bool answered = false;
  if (!answerSignals(&answered, err)) return false;
  sendOutput();
  if (outputWaiting()) return true;
  if (ringBell(&terminal.bells, steadyNow())) terminal.out += terminal.strings.audibleBell;
  if (!screenFits()) {
    if (!terminal.tooSmallShown) composeTooSmall();
    terminal.repaint = true;
  } else {
    if (terminal.repaint)
      composeRepaint(terminal.writer, screen, &terminal.out);
    else
      composeFrame(terminal.writer, screen, &terminal.out);
    terminal.repaint = false;
    terminal.tooSmallShown = false;
  }
  sendOutput();
  return true;
}

bool readInput(std::string* err) {
  char bytes[4096];
  ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count > 0) {
    addInput(&terminal.input, bytes, static_cast<std::size_t>(count), steadyNow());
    return true;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  *err = kClosed;
  return false;
}

enum Woke { kTimedOut = 0, kInput = 1, kOutput = 2, kSignal = 4, kReady = 8 };

// The one wait: until input comes, the terminal takes more of the output waiting for it, a
// noted signal arrives, also (when not -1) can be read, or the steady clock reaches until
// (kForever: no limit). *woke says which. The timeout is the time left to until on that clock.
// An also that pselect() cannot hold (FD_SETSIZE and above) is not watched; its caller tries
// again on a timeout of its own.
bool waitForTerminal(double until, int also, int* woke, std::string* err) {
  fd_set input, output;
  FD_ZERO(&input);
  FD_ZERO(&output);
  FD_SET(STDIN_FILENO, &input);
  bool writing = outputWaiting();
  if (writing) FD_SET(STDOUT_FILENO, &output);
  bool watching = also >= 0 && also < FD_SETSIZE;
  if (watching) FD_SET(also, &input);
  int highest = watching && also > STDOUT_FILENO ? also : STDOUT_FILENO;
  timespec timeout{};
  timespec* limit = nullptr;
  if (until != kForever) {
    double left = until - steadyNow();
    if (left > 0) {
      double whole = std::floor(left);
      timeout.tv_sec = static_cast<time_t>(whole);
      timeout.tv_nsec = static_cast<long>(std::ceil((left - whole) * 1e6)) * 1000;
      if (timeout.tv_nsec >= 1000000000) {
        ++timeout.tv_sec;
        timeout.tv_nsec = 0;
      }
    }
    limit = &timeout;
  }
  // Held for a write that must be whole, the signals stay held in the wait too.
  const sigset_t* mask = signalsHeld() ? nullptr : &terminal.modes.waitMask;
  int ready = pselect(highest + 1, &input, writing ? &output : nullptr, nullptr, limit, mask);
  if (ready < 0) {
    if (errno == EINTR) {
      *woke = kSignal;
      return true;
    }
    *err = errno == EBADF
               ? std::string(kClosed)
               : std::string("The terminal cannot be waited for: ") + std::strerror(errno) + ".";
    return false;
  }
  // A terminal that hangs up reads as input: its read() says it is gone.
  *woke = kTimedOut;
  if (FD_ISSET(STDIN_FILENO, &input)) *woke |= kInput;
  if (writing && FD_ISSET(STDOUT_FILENO, &output)) *woke |= kOutput;
  if (watching && FD_ISSET(also, &input)) *woke |= kReady;
  return true;
}

bool waitKeys(const Screen& screen, double deadline, std::vector<std::string>* keys, int ready,
              std::string* err) {
  if (!present(screen, err)) return false;
  std::size_t before = keys->size();
  bool looked = false;  // a deadline already reached still takes what the terminal holds
  for (;;) {
    double now = steadyNow();
    // What one read brought is handed up at once; anything typed after it waits in the system
    // for the next call, which the keyboard makes before every key it hands on.
    popKeys(&terminal.input, now, keys);
    if (keys->size() > before) return true;
    bool reached = now >= deadline;
    if (reached && looked) return true;
    if (bellDue(terminal.bells, now) && !present(screen, err)) return false;
    double until = reached ? now : deadline;
    until = std::min(until, unfinishedUntil(terminal.input));
    until = std::min(until, nextBellAt(terminal.bells));
    int woke = kTimedOut;
    if (!waitForTerminal(until, ready, &woke, err)) return false;
    looked = true;
    if (woke & kReady) return true;
    if (woke & kSignal) {
      bool answered = false;
      if (!answerSignals(&answered, err)) return false;
      // A new size or a return from a stop: everything again, and the caller looks at the clock
      // and calls again.
      if (answered) return present(screen, err);
      continue;
    }
    if (woke & kOutput) {
      sendOutput();
      // What changed while the terminal was behind.
      if (!outputWaiting() && !present(screen, err)) return false;
    }
    if ((woke & kInput) && !readInput(err)) return false;
  }
}

bool flushKeys(const Screen& screen, std::vector<std::string>* keys, std::string* err) {
  if (!present(screen, err)) return false;
  // Everything the terminal holds, however much was typed.
  for (;;) {
    int woke = kTimedOut;
    if (!waitForTerminal(steadyNow(), -1, &woke, err)) return false;
    if (!(woke & kInput)) break;
    if (!readInput(err)) return false;
  }
  popKeys(&terminal.input, steadyNow(), keys);
  // What is left is an escape sequence typed before the flush: its rest, or its delay.
  while (!terminal.input.bytes.empty() && !popKey(&terminal.input, steadyNow(), keys)) {
    int woke = kTimedOut;
    if (!waitForTerminal(unfinishedUntil(terminal.input), -1, &woke, err)) return false;
    if ((woke & kInput) && !readInput(err)) return false;
  }
  return true;
}

}  // namespace

bool terminalStart(Encoding* encoding, std::string* err) {
  if (terminal.started) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *err = "This program needs a terminal: standard input and output must not be redirected.";
    return false;
  }
  KeyDecoder& decoder = terminal.input.decoder;
  decoder.encoding = std::move(*encoding);
  if (!loadTermStrings(std::getenv("TERM"), STDOUT_FILENO, &terminal.strings, err)) {
    // The failure's own words (a terminal type unknown) would send the player looking in the
    // wrong place when there was no descriptor to read the description with.
    noDescriptorLeft(err);
    return false;
  }
  setKeyStrings(&decoder, terminal.strings.keyStrings);
  if (!catchTerminalSignals(&terminal.modes, err) || !enterRawModes(&terminal.modes, err))
    return false;
  if (char suspend = suspendCharacter(terminal.modes))
    decodeKey(decoder, std::string_view(&suspend, 1), true, &terminal.suspendKey);
  startFrameWriter(&terminal.writer, &terminal.strings, &decoder.encoding);
  startOver();
  terminal.started = true;
  // Every way out through exit() gives the terminal back. atexit fails only when it has no room,
  // and the C library keeps room for the first 32 functions; this is among the first.
  std::atexit(endAtExit);
  return true;
}

// A terminal that is gone, or that the system no longer lets the program wait for, stop or take
// back, mid-run: no caller of the seam could go on without it, so the waits and the suspend end
// the program there, as a hang-up does, with the reason.
void terminalWaitKeys(const Screen& screen, double deadline, std::vector<std::string>* keys,
                      int ready) {
  std::string err;
  if (!waitKeys(screen, deadline, keys, ready, &err)) fatal(err);
}

void terminalFlushKeys(const Screen& screen, std::vector<std::string>* keys) {
  std::string err;
  if (!flushKeys(screen, keys, &err)) fatal(err);
}

bool terminalFits() {
  return !terminal.started || screenFits();
}

void terminalBeep(Beep beep) {
  if (terminal.started && !terminal.ended) addBell(&terminal.bells, beep, steadyNow());
}

const std::string& terminalSuspendKey() {
  return terminal.suspendKey;
}

void terminalSuspend() {
  std::string err;
  if (terminal.started && !terminal.ended && !stopProgram(true, &err)) fatal(err);
}

void terminalEnd(const Screen* finalScreen, const char* lastLine) {
  if (!terminal.started || terminal.ended) return;
  holdSignalsForGood();  // the end gives the terminal back itself, whatever arrives meanwhile
  terminal.ended = true;
  // What is still on its way goes first, then the last screen, then the way back to the shell.
  std::string& out = terminal.out;
  if (finalScreen != nullptr && screenFits() && !terminal.tooSmallShown) {
    if (terminal.repaint)
      composeRepaint(terminal.writer, *finalScreen, &out);
    else
      composeFrame(terminal.writer, *finalScreen, &out);
  }
  if (ringBell(&terminal.bells, steadyNow())) out += terminal.strings.audibleBell;
  composeEnd(terminal.writer, &out);
  if (lastLine != nullptr)
    out += std::string(lastLine) + terminal.strings.carriageReturn + terminal.strings.newLine;
  setExitBytes(&terminal.modes, std::string());
  // A terminal that takes nothing for kEndPatience is left as it is: the program ends all the
  // same, and restoring the modes below gives up on it the same way.
  writeAllToTerminal(out.data() + terminal.written, out.size() - terminal.written, kEndPatience);
  out.clear();
  terminal.written = 0;
  restoreTerminalModes(&terminal.modes);
}
