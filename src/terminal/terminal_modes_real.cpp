#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "console/cleanup.h"
#include "terminal/terminal_modes.h"

namespace {

termios saved{};         // the modes the program found
int savedInputFlags = -1;  // the file status flags of standard input and output then
int savedOutputFlags = -1;
volatile sig_atomic_t taken = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t continued = 0;

sigset_t waitMask;      // the program's mask with the noted signals let through
sigset_t endingSignals;  // those whose default ends the program, but for its own faults:
                         // a handler of one holds the others

// Two buffers, so that the one a signal handler may be reading is never the one being filled.
struct ExitBytes {
  char* bytes = nullptr;
  std::size_t capacity = 0;
  std::size_t length = 0;
};
ExitBytes exitBytes[2];
volatile sig_atomic_t exitSlot = 0;

// A terminal that takes nothing for this long is not reading: the program ends without it.
constexpr double kExitPatience = 0.2;

termios rawModes(const termios& modes) {
  termios raw = modes;
  // Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q arrive as keys; CR stays CR; bytes stay whole.
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // The frame writer counts on a line feed moving down only, as terminfo's ind says.
  raw.c_oflag &= ~(ONLCR | OCRNL | ONOCR | ONLRET);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void describe(const char* what, std::string* err) {
  *err = std::string("The terminal's modes cannot be ") + what + ": " + std::strerror(errno) + ".";
}

// Never TCSADRAIN: a terminal that has stopped reading would hold the program for ever.
bool setModes(const termios& modes) {
  while (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool setNonBlocking(int fd, int flags) {
  return flags == -1 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool setRawModes(std::string* err) {
  if (!setNonBlocking(STDIN_FILENO, savedInputFlags) ||
      !setNonBlocking(STDOUT_FILENO, savedOutputFlags)) {
    describe("set", err);
    return false;
  }
  if (!setModes(rawModes(saved))) {
    describe("set", err);
    return false;
  }
  taken = 1;
  return true;
}

// Returns once the program is in the terminal's foreground, or it is plain that it never will
// be (false, errno set). From the background, setting the modes raises SIGTTOU, which stops the
// program until `fg`, whatever the disposition it came with; the continue then ends the call
// (EINTR) instead of restarting it, so that the modes are read again as the foreground has them.
bool waitForForeground() {
  struct sigaction stop {
  }, previousStop{}, note{}, previousNote{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTTOU, &stop, &previousStop);
  sigaction(SIGCONT, nullptr, &note);
  note.sa_flags &= ~SA_RESTART;
  sigaction(SIGCONT, &note, &previousNote);
  sigset_t let, before;
  sigemptyset(&let);
  sigaddset(&let, SIGTTOU);
  sigaddset(&let, SIGCONT);
  sigprocmask(SIG_UNBLOCK, &let, &before);
  bool ok = false;
  for (;;) {
    termios modes;
    if (tcgetattr(STDIN_FILENO, &modes) != 0) break;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) {  // changes nothing in the foreground
      ok = true;
      break;
    }
    if (errno != EINTR) break;
  }
  int error = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGCONT, &previousNote, nullptr);
  sigaction(SIGTTOU, &previousStop, nullptr);
  errno = error;
  return ok;
}

void endForSignal(int signalNumber) {
  giveBackTerminalModes();
  removeTemporaryFile();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);  // delivered as soon as the handler returns: the signal's own status
}

void noteResize(int) {
  resized = 1;
}
void noteStopRequest(int) {
  stopRequested = 1;
}
void noteContinue(int) {
  continued = 1;
}

}  // namespace

void catchTerminalSignals() {
  static constexpr int kEnding[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1,
                                    SIGUSR2, SIGALRM,   SIGPIPE, SIGXCPU, SIGVTALRM,
                                    SIGPROF, SIGSTKFLT, SIGPWR};
  static constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
  sigemptyset(&endingSignals);
  for (int signalNumber : kEnding) sigaddset(&endingSignals, signalNumber);
  struct sigaction end {};
  end.sa_handler = endForSignal;
  end.sa_mask = endingSignals;  // one ending at a time
  for (int signalNumber : kEnding) sigaction(signalNumber, &end, nullptr);
  for (int signalNumber : kFaults) sigaction(signalNumber, &end, nullptr);

  const struct {
    int number;
    void (*handler)(int);
  } noted[] = {{SIGWINCH, noteResize}, {SIGTSTP, noteStopRequest}, {SIGCONT, noteContinue}};
  sigset_t notedSet;
  sigemptyset(&notedSet);
  for (const auto& signal : noted) {
    struct sigaction action {};
    action.sa_handler = signal.handler;  // no SA_RESTART: the wait it interrupts must end
    sigemptyset(&action.sa_mask);
    sigaction(signal.number, &action, nullptr);
    sigaddset(&notedSet, signal.number);
  }
  sigprocmask(SIG_BLOCK, &notedSet, &waitMask);
  for (const auto& signal : noted) sigdelset(&waitMask, signal.number);
  signal(SIGXFSZ, SIG_IGN);
}

const sigset_t* waitSignalMask() {
  return &waitMask;
}

bool takeTerminalModes(std::string* err) {
  if (!waitForForeground()) {
    describe("set", err);
    return false;
  }
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    describe("read", err);
    return false;
  }
  savedInputFlags = fcntl(STDIN_FILENO, F_GETFL);
  savedOutputFlags = fcntl(STDOUT_FILENO, F_GETFL);
  return setRawModes(err);
}

bool retakeTerminalModes(std::string* err) {
  return setRawModes(err);
}

void giveBackTerminalModes() {
  if (!taken) return;
  int slot = exitSlot;
  std::atomic_signal_fence(std::memory_order_acquire);
  writeAllToTerminal(exitBytes[slot].bytes, exitBytes[slot].length, kExitPatience);
  setModes(saved);
  if (savedInputFlags != -1) fcntl(STDIN_FILENO, F_SETFL, savedInputFlags);
  if (savedOutputFlags != -1) fcntl(STDOUT_FILENO, F_SETFL, savedOutputFlags);
  taken = 0;  // only now: a signal landing before gives the terminal back once more
}

void setExitBytes(const std::string& bytes) {
  ExitBytes& next = exitBytes[1 - exitSlot];
  if (next.capacity < bytes.size()) {
    delete[] next.bytes;
    next.bytes = new char[bytes.size()];
    next.capacity = bytes.size();
  }
  if (!bytes.empty()) std::memcpy(next.bytes, bytes.data(), bytes.size());
  next.length = bytes.size();
  std::atomic_signal_fence(std::memory_order_release);
  exitSlot = 1 - exitSlot;
}

char suspendCharacter() {
  cc_t c = saved.c_cc[VSUSP];
  return c == _POSIX_VDISABLE ? 0 : static_cast<char>(c);
}

bool takeResize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

bool takeStopRequest() {
  if (!stopRequested) return false;
  stopRequested = 0;
  return true;
}

bool takeContinue() {
  if (!continued) return false;
  continued = 0;
  return true;
}

void stopUntilContinued(bool wholeGroup) {
  giveBackTerminalModes();
  struct sigaction stop {
  }, previous{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &previous);
  sigset_t set, before;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  kill(wholeGroup ? 0 : getpid(), SIGTSTP);  // waits, blocked, until the line below
  // Stops here until continued. The continue is noted before the signals are blocked again, so
  // that it is taken with this stop, not a second time at the next wait.
  sigprocmask(SIG_UNBLOCK, &set, &before);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &previous, nullptr);
  stopRequested = 0;
}

std::size_t writeToTerminal(const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t written = write(STDOUT_FILENO, bytes + done, size - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written == 0) {
      errno = EAGAIN;
      break;
    } else if (errno != EINTR) {
      break;  // it would block, or the terminal is gone
    }
  }
  return done;
}

bool writeAllToTerminal(const char* bytes, std::size_t size, double patience) {
  int savedErrno = errno;
  bool whole = true;
  for (;;) {
    std::size_t done = writeToTerminal(bytes, size);
    bytes += done;
    size -= done;
    if (size == 0) break;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      whole = false;
      break;
    }
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    int ready = poll(&out, 1, static_cast<int>(patience * 1000));
    if (ready == 0 || (ready < 0 && errno != EINTR) ||
        (ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)))) {
      whole = false;
      break;
    }
  }
  errno = savedErrno;
  return whole;
}
