// The terminal seam over termios and terminfo: the frame writer's bytes go out as far as the
// terminal takes them, keys come in through read() and our own decoder. Every wait is one
// pselect(): its timeout is measured from the steady clock the deadlines are read from, and the
// signals it must see are let through for the wait alone, so none can slip in before it.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "terminal/bells.h"
#include "console/clock.h"
#include "console/encoding.h"
#include "console/fatal.h"
#include "terminal/frame.h"
#include "terminal/keyinput.h"
#include "console/screen.h"
#include "console/signalhold.h"
#include "console/terminal.h"
#include "terminal/terminal_modes.h"
#include "terminal/terminfo_strings.h"
#include "terminal/termstrings.h"

namespace {

// How long the end waits for a terminal that takes nothing before it ends without it.
constexpr double kEndPatience = 0.5;

struct Terminal {
  bool started = false;
  bool ended = false;
  Encoding encoding;
  KeyInput input;
  TermStrings strings;
  FrameWriter writer;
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

// Ends the program when a set-up that opens files (the terminal's description, a character
// set's converter) failed for want of a descriptor: too low a limit (`ulimit -n`) or a system
// with none left. The failure's own words (a terminal type unknown, a character set that cannot
// be converted) would send the player looking in the wrong place. error is the errno the failure
// left; a descriptor asked for now says whether there is one to be had.
void endIfShortOfFiles(int error) {
  int probe = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (probe >= 0)
    close(probe);
  else
    error = errno;
  if (error == EMFILE) {
    rlimit limit{};
    std::string most = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                           ? std::to_string(limit.rlim_cur)
                           : std::string("its limit");
    fatal("Too few files may be open at once to set up the terminal: the limit is " + most +
          " (ulimit -n). Raise it, for example with ulimit -n 1024, and start again.");
  }
  if (error == ENFILE)
    fatal(
        "The system can open no more files just now, so the terminal cannot be set up. "
        "Close some programs and start again.");
}

void openLocaleEncoding() {
  useUserLocale();
  errno = 0;
  if (openEncoding(nl_langinfo(CODESET), &terminal.encoding)) return;
  // Only a set that cannot be converted plays in ASCII; one refused for want of files is no such.
  endIfShortOfFiles(errno);
  if (!openEncoding("ANSI_X3.4-1968", &terminal.encoding))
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
  return screenFitsIn(terminal.rows, terminal.columns);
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

// After a stop the terminal may have been anyone's, at any size: raw again, and everything anew.
void takeTerminalBack() {
  std::string error;
  if (!retakeTerminalModes(&error)) fatal(error);
  readSize();
  setExitBytesForSize();
  terminal.repaint = true;
  terminal.tooSmallShown = false;
}

void stopHere(bool wholeGroup) {
  terminal.out.clear();  // the repaint after the stop says it all again
  terminal.written = 0;
  stopUntilContinued(wholeGroup);
  (void)takeContinue();
  takeTerminalBack();
}

// Signals noted since the last look: a stop asked for, a return from a stop or a new size.
// Each draws everything again.
bool takeSignals() {
  bool any = false;
  if (takeStopRequest()) {
    stopHere(false);
    any = true;
  }
  if (takeContinue()) {
    takeTerminalBack();
    any = true;
  }
  if (takeResize()) {
    readSize();
    setExitBytesForSize();
    terminal.repaint = true;
    terminal.tooSmallShown = false;
    any = true;
  }
  return any;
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
void present(const Screen& screen) {
  takeSignals();
  sendOutput();
  if (outputWaiting()) return;
  if (ringBell(&terminal.bells, steadyNow())) terminal.out += terminal.strings.audibleBell;
  if (!roomy()) {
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
}

void readInput() {
  char bytes[4096];
  ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count > 0) {
    addInput(&terminal.input, bytes, static_cast<std::size_t>(count), steadyNow());
    return;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  fatal("The terminal was closed.");
}

enum Woke { kTimedOut = 0, kInput = 1, kOutput = 2, kSignal = 4, kReady = 8 };

// The one wait: until input comes, the terminal takes more of the output waiting for it, a
// noted signal arrives, also (when not -1) can be read, or the steady clock reaches until
// (kForever: no limit). pselect() lets the noted signals through for the wait alone, in the
// same call, so none can land between the decision to wait and the wait. The timeout is the
// time left to until on that clock, so a clock faked, shifted, stepped or sped up keeps every
// wait true: libfaketime scales the timeouts of pselect() with the rest of its clock, as it does
// not those of ppoll(). An also that pselect() cannot hold (FD_SETSIZE and above) is not
// watched; its caller tries again on a timeout of its own.
int waitForTerminal(double until, int also = -1) {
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
  const sigset_t* mask = signalsHeld() ? nullptr : waitSignalMask();
  int ready = pselect(highest + 1, &input, writing ? &output : nullptr, nullptr, limit, mask);
  if (ready < 0) {
    if (errno == EINTR) return kSignal;
    if (errno == EBADF) fatal("The terminal was closed.");
    fatal(std::string("The terminal cannot be waited for: ") + std::strerror(errno) + ".");
  }
  // A terminal that hangs up reads as input: its read() says it is gone.
  int woke = kTimedOut;
  if (FD_ISSET(STDIN_FILENO, &input)) woke |= kInput;
  if (writing && FD_ISSET(STDOUT_FILENO, &output)) woke |= kOutput;
  if (watching && FD_ISSET(also, &input)) woke |= kReady;
  return woke;
}

}  // namespace

void terminalStart() {
  if (terminal.started) return;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    fatal("This program needs a terminal: standard input and output must not be redirected.");
  openLocaleEncoding();
  std::string error;
  const char* type = std::getenv("TERM");
  errno = 0;
  if (!loadTermStrings(type, STDOUT_FILENO, &terminal.strings, &error)) {
    endIfShortOfFiles(errno);
    fatal(error);
  }
  setKeyStrings(&terminal.input.decoder, terminal.strings.keyStrings);
  terminal.input.decoder.encoding = terminal.encoding;
  catchTerminalSignals();
  if (!takeTerminalModes(&error)) fatal(error);
  if (char suspend = suspendCharacter())
    decodeKey(terminal.input.decoder, std::string_view(&suspend, 1), true, &terminal.suspendKey);
  startFrameWriter(&terminal.writer, &terminal.strings, &terminal.encoding);
  readSize();
  setExitBytesForSize();
  terminal.started = true;
  std::atexit(endAtExit);
}

void terminalWaitKeys(const Screen& screen, double deadline, std::vector<std::string>* keys,
                      int ready) {
  present(screen);
  std::size_t before = keys->size();
  bool looked = false;  // a deadline already reached still takes what the terminal holds
  for (;;) {
    double now = steadyNow();
    // What one read brought is handed up at once; anything typed after it waits in the system
    // for the next call, which the keyboard makes before every key it hands on.
    takeKeys(&terminal.input, now, keys);
    if (keys->size() > before) return;
    bool reached = now >= deadline;
    if (reached && looked) return;
    if (bellDue(terminal.bells, now)) present(screen);
    double until = reached ? now : deadline;
    until = std::min(until, unfinishedUntil(terminal.input));
    until = std::min(until, nextBellAt(terminal.bells));
    int woke = waitForTerminal(until, ready);
    looked = true;
    if (woke & kReady) return;
    if (woke & kSignal) {
      if (takeSignals()) {
        present(screen);  // a new size or a return from a stop: everything again
        return;           // the caller looks at the clock and calls again
      }
      continue;
    }
    if (woke & kOutput) {
      sendOutput();
      if (!outputWaiting()) present(screen);  // what changed while the terminal was behind
    }
    if (woke & kInput) readInput();
  }
}

void terminalFlushKeys(const Screen& screen, std::vector<std::string>* keys) {
  present(screen);
  // Everything the terminal holds, however much was typed.
  while (waitForTerminal(steadyNow()) & kInput) readInput();
  takeKeys(&terminal.input, steadyNow(), keys);
  // What is left is an escape sequence typed before the flush: its rest, or its delay.
  while (!terminal.input.bytes.empty() && !takeKey(&terminal.input, steadyNow(), keys))
    if (waitForTerminal(unfinishedUntil(terminal.input)) & kInput) readInput();
}

bool terminalFits() {
  return !terminal.started || roomy();
}

void terminalBeep(Beep beep) {
  if (terminal.started && !terminal.ended) addBell(&terminal.bells, beep, steadyNow());
}

const std::string& terminalSuspendKey() {
  return terminal.suspendKey;
}

void terminalSuspend() {
  if (terminal.started && !terminal.ended) stopHere(true);
}

void terminalEnd(const Screen* finalScreen, const char* lastLine) {
  if (!terminal.started || terminal.ended) return;
  holdSignalsForGood();  // the end gives the terminal back itself, whatever arrives meanwhile
  terminal.ended = true;
  // What is still on its way goes first, then the last screen, then the way back to the shell.
  std::string& out = terminal.out;
  if (finalScreen != nullptr && roomy() && !terminal.tooSmallShown) {
    if (terminal.repaint)
      composeRepaint(terminal.writer, *finalScreen, &out);
    else
      composeFrame(terminal.writer, *finalScreen, &out);
  }
  if (ringBell(&terminal.bells, steadyNow())) out += terminal.strings.audibleBell;
  composeEnd(terminal.writer, &out);
  if (lastLine != nullptr)
    out += std::string(lastLine) + terminal.strings.carriageReturn + terminal.strings.newLine;
  setExitBytes(std::string());
  writeAllToTerminal(out.data() + terminal.written, out.size() - terminal.written, kEndPatience);
  out.clear();
  terminal.written = 0;
  giveBackTerminalModes();
}
