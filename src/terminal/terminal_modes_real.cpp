#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "console/cleanup.h"
#include "terminal/terminal_modes.h"

// sigemptyset, sigaddset and sigdelset fail only for a signal number that does not exist, and
// none is used here: their results are not looked at.

namespace {

// The state the signal handlers reach: the program's one, from catchTerminalSignals on.
TerminalModes* handled = nullptr;

// A terminal that takes nothing for this long is not reading: the program ends without it.
constexpr double kExitPatience = 0.2;

// The reasons given when the system refuses a step, followed by its own words.
constexpr char kModesNotSet[] = "The terminal's modes cannot be set";
constexpr char kNotStopped[] = "The program cannot be stopped";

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

// False, with what failed and the system's reason (errno) in err.
bool failed(const char* what, std::string* err) {
  *err = std::string(what) + ": " + std::strerror(errno) + ".";
  return false;
}

// A signal's action, replaced until the owner's end puts the one before back; putting back what
// the system gave cannot fail.
struct ReplacedAction {
  int signalNumber = 0;
  struct sigaction previous {};
  bool replaced = false;

  ReplacedAction() = default;
  ReplacedAction(const ReplacedAction&) = delete;
  ReplacedAction& operator=(const ReplacedAction&) = delete;
  ~ReplacedAction() {
    if (replaced) sigaction(signalNumber, &previous, nullptr);
  }
};

bool replaceAction(ReplacedAction* owner, int signalNumber, const struct sigaction& action) {
  owner->signalNumber = signalNumber;
  owner->replaced = sigaction(signalNumber, &action, &owner->previous) == 0;
  return owner->replaced;
}

// The signal mask, changed until the owner's end sets the one before again, which cannot fail.
struct ChangedMask {
  sigset_t before{};
  bool changed = false;

  ChangedMask() = default;
  ChangedMask(const ChangedMask&) = delete;
  ChangedMask& operator=(const ChangedMask&) = delete;
  ~ChangedMask() {
    if (changed) sigprocmask(SIG_SETMASK, &before, nullptr);
  }
};

bool changeMask(ChangedMask* owner, int how, const sigset_t& set) {
  owner->changed = sigprocmask(how, &set, &owner->before) == 0;
  return owner->changed;
}

// The default action of a signal, nothing blocked while it runs.
struct sigaction defaultAction() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  return action;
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

// The file status flags as the program found them; those it could not read it never changed. A
// terminal that refuses them is gone, and there is nothing more to do for it.
void putFlagsBack(const TerminalModes& modes) {
  if (modes.savedInputFlags != -1) fcntl(STDIN_FILENO, F_SETFL, modes.savedInputFlags);
  if (modes.savedOutputFlags != -1) fcntl(STDOUT_FILENO, F_SETFL, modes.savedOutputFlags);
}

// Raw mode and non-blocking input and output, or, when the system refuses a step, the flags as
// they were.
bool setRawModes(TerminalModes* modes, std::string* err) {
  if (!setNonBlocking(STDIN_FILENO, modes->savedInputFlags) ||
      !setNonBlocking(STDOUT_FILENO, modes->savedOutputFlags) ||
      !setModes(rawModes(modes->saved))) {
    failed(kModesNotSet, err);
    putFlagsBack(*modes);
    return false;
  }
  modes->raw = 1;
  return true;
}

// The foreground's modes set again as they are, which changes nothing there. From the background
// that raises SIGTTOU, which stops the program until `fg`; the continue then ends the call
// (EINTR) instead of restarting it, and the modes are read again as the foreground has them.
bool setModesFromForeground() {
  for (;;) {
    termios modes;
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return false;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Returns once the program is in the terminal's foreground, or false with the reason when it is
// plain that it never will be. SIGTTOU stops the program whatever the disposition it came with.
bool waitForForeground(std::string* err) {
  ReplacedAction stopAction, noteAction;
  ChangedMask mask;
  struct sigaction note {};
  if (!replaceAction(&stopAction, SIGTTOU, defaultAction()) ||
      sigaction(SIGCONT, nullptr, &note) != 0)
    return failed(kModesNotSet, err);
  note.sa_flags &= ~SA_RESTART;
  sigset_t let;
  sigemptyset(&let);
  sigaddset(&let, SIGTTOU);
  sigaddset(&let, SIGCONT);
  if (!replaceAction(&noteAction, SIGCONT, note) || !changeMask(&mask, SIG_UNBLOCK, let) ||
      !setModesFromForeground())
    return failed(kModesNotSet, err);
  return true;
}

void endForSignal(int signalNumber) {
  restoreTerminalModes(handled);
  removeTemporaryFile();
  // Neither can fail for a signal the program catches: its default comes back, and the signal,
  // held while its own handler runs, is delivered as soon as the handler returns, with its own
  // status.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Whether a handler left the note, cleared by the look.
bool consumeNote(volatile sig_atomic_t* note) {
  if (!*note) return false;
  *note = 0;
  return true;
}

void noteResize(int) {
  handled->resized = 1;
}
void noteStopRequest(int) {
  handled->stopRequested = 1;
}
void noteContinue(int) {
  handled->continued = 1;
}

}  // namespace

bool catchTerminalSignals(TerminalModes* modes, std::string* err) {
  // Every signal whose default ends the program gives the terminal back first, one at a time;
  // the program's own faults too, which cannot wait for it.
  static constexpr int kEnding[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1,
                                    SIGUSR2, SIGALRM,   SIGPIPE, SIGXCPU, SIGVTALRM,
                                    SIGPROF, SIGSTKFLT, SIGPWR};
  static constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
  const char* const kRefused = "The terminal's signals cannot be caught";
  handled = modes;
  struct sigaction end {};
  end.sa_handler = endForSignal;
  sigemptyset(&end.sa_mask);
  for (int signalNumber : kEnding) sigaddset(&end.sa_mask, signalNumber);
  for (int signalNumber : kEnding)
    if (sigaction(signalNumber, &end, nullptr) != 0) return failed(kRefused, err);
  for (int signalNumber : kFaults)
    if (sigaction(signalNumber, &end, nullptr) != 0) return failed(kRefused, err);

  // A resize, a stop and a continue are noted for the wait and blocked everywhere else, so that
  // none can land between the decision to wait and the wait.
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
    if (sigaction(signal.number, &action, nullptr) != 0) return failed(kRefused, err);
    sigaddset(&notedSet, signal.number);
  }
  if (sigprocmask(SIG_BLOCK, &notedSet, &modes->waitMask) != 0) return failed(kRefused, err);
  for (const auto& signal : noted) sigdelset(&modes->waitMask, signal.number);
  // A write past `ulimit -f` fails with EFBIG instead of ending the program.
  if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return failed(kRefused, err);
  return true;
}

bool enterRawModes(TerminalModes* modes, std::string* err) {
  if (!waitForForeground(err)) return false;
  if (tcgetattr(STDIN_FILENO, &modes->saved) != 0)
    return failed("The terminal's modes cannot be read", err);
  // A flag that cannot be read (-1) is left as it is.
  modes->savedInputFlags = fcntl(STDIN_FILENO, F_GETFL);
  modes->savedOutputFlags = fcntl(STDOUT_FILENO, F_GETFL);
  return setRawModes(modes, err);
}

bool reenterRawModes(TerminalModes* modes, std::string* err) {
  return setRawModes(modes, err);
}

void restoreTerminalModes(TerminalModes* modes) {
  if (!modes->raw) return;
  int slot = modes->exitSlot;
  std::atomic_signal_fence(std::memory_order_acquire);
  // On the way out nothing more can be done for a terminal that takes no bytes or refuses its
  // modes: it is gone, or stuck, and the program ends without it.
  writeAllToTerminal(modes->exitBytes[slot].bytes, modes->exitBytes[slot].length, kExitPatience);
  setModes(modes->saved);
  putFlagsBack(*modes);
  modes->raw = 0;  // only now: a signal landing before gives the terminal back once more
}

void setExitBytes(TerminalModes* modes, const std::string& bytes) {
  ExitBytes& next = modes->exitBytes[1 - modes->exitSlot];
  if (next.capacity < bytes.size()) {
    delete[] next.bytes;
    next.bytes = new char[bytes.size()];
    next.capacity = bytes.size();
  }
  if (!bytes.empty()) std::memcpy(next.bytes, bytes.data(), bytes.size());
  next.length = bytes.size();
  std::atomic_signal_fence(std::memory_order_release);
  modes->exitSlot = 1 - modes->exitSlot;
}

char suspendCharacter(const TerminalModes& modes) {
  cc_t c = modes.saved.c_cc[VSUSP];
  return c == _POSIX_VDISABLE ? 0 : static_cast<char>(c);
}

bool consumeResize(TerminalModes* modes) {
  return consumeNote(&modes->resized);
}

bool consumeStopRequest(TerminalModes* modes) {
  return consumeNote(&modes->stopRequested);
}

bool consumeContinue(TerminalModes* modes) {
  return consumeNote(&modes->continued);
}

bool stopUntilContinued(TerminalModes* modes, bool wholeGroup, std::string* err) {
  restoreTerminalModes(modes);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  {
    ReplacedAction stopAction;
    if (!replaceAction(&stopAction, SIGTSTP, defaultAction())) return failed(kNotStopped, err);
    // Sent blocked, it waits for the unblock below.
    if (kill(wholeGroup ? 0 : getpid(), SIGTSTP) != 0) return failed(kNotStopped, err);
    // Stops here until continued. The continue is noted before the signals are blocked again, so
    // that it is taken with this stop, not a second time at the next wait.
    ChangedMask mask;
    if (!changeMask(&mask, SIG_UNBLOCK, set)) return failed(kNotStopped, err);
  }
  modes->stopRequested = 0;
  modes->continued = 0;
  return true;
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
