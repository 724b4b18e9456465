#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>

#include "console/cleanup.h"
#include "console/terminal_modes.h"

namespace {

termios saved{};      // the modes the program found
int savedFlags = -1;  // standard input's file status flags then
volatile sig_atomic_t taken = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;

volatile sig_atomic_t rang = 0;

// The wake-up timer, on the clock of steadyNow().
timer_t wakeUpTimer{};
bool haveTimer = false;
double armedFor = -1;  // the instant it is set to ring at; -1 when it is not set

char exitBytes[256];
std::size_t exitBytesLength = 0;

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

void setRawModes() {
  termios raw = rawModes(saved);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

void endForSignal(int signalNumber) {
  giveBackTerminalModes();
  removeTemporaryFile();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);  // delivered as soon as the handler returns: the signal's own status
}

void stopForSignal(int) {
  int savedErrno = errno;
  bool wasTaken = taken;
  giveBackTerminalModes();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until fg
  struct sigaction action {};
  action.sa_handler = stopForSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  if (wasTaken) {
    setRawModes();
    taken = 1;
  }
  continued = 1;
  errno = savedErrno;
}

void noteResize(int) {
  resized = 1;
}

void noteWakeUp(int) {
  rang = 1;
}

// After SIGSTOP, which cannot be caught, the shell has set its own modes meanwhile.
void noteContinue(int) {
  if (taken) setRawModes();
  continued = 1;
}

}  // namespace

bool takeTerminalModes() {
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  savedFlags = fcntl(STDIN_FILENO, F_GETFL);
  // A program before us may have left the terminal non-blocking: every untimed read would spin.
  if (savedFlags != -1 && (savedFlags & O_NONBLOCK))
    fcntl(STDIN_FILENO, F_SETFL, savedFlags & ~O_NONBLOCK);
  setRawModes();
  taken = 1;
  return true;
}

void giveBackTerminalModes() {
  if (!taken) return;
  taken = 0;
  writeToTerminal(exitBytes, exitBytesLength);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
  if (savedFlags != -1) fcntl(STDIN_FILENO, F_SETFL, savedFlags);
}

void setExitBytes(const std::string& bytes) {
  exitBytesLength = 0;
  if (bytes.size() >= sizeof exitBytes) return;
  std::memcpy(exitBytes, bytes.data(), bytes.size());
  exitBytesLength = bytes.size();
}

void catchTerminalSignals() {
  for (int signalNumber : {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV,   SIGBUS,  SIGFPE,
                           SIGILL,    SIGABRT, SIGUSR1, SIGUSR2, SIGALRM,   SIGPIPE, SIGXCPU,
                           SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGSTKFLT, SIGPWR}) {
    struct sigaction action {};
    action.sa_handler = endForSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
  }
  const struct {
    int number;
    void (*handler)(int);
  } others[] = {{SIGTSTP, stopForSignal}, {SIGWINCH, noteResize}, {SIGCONT, noteContinue}};
  for (const auto& other : others) {
    struct sigaction action {};
    action.sa_handler = other.handler;
    sigemptyset(&action.sa_mask);
    sigaction(other.number, &action, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);

  struct sigaction action {};
  action.sa_handler = noteWakeUp;  // no SA_RESTART: the read it interrupts must end
  sigemptyset(&action.sa_mask);
  sigaction(SIGRTMIN, &action, nullptr);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGRTMIN;
  haveTimer = timer_create(CLOCK_MONOTONIC, &event, &wakeUpTimer) == 0;
}

bool armWakeUp(double deadline) {
  if (!haveTimer) return false;
  if (deadline == armedFor && !rang) return true;
  itimerspec when{};
  double whole = std::floor(deadline);
  when.it_value.tv_sec = static_cast<time_t>(whole);
  when.it_value.tv_nsec = static_cast<long>((deadline - whole) * 1e9);
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  rang = 0;
  if (timer_settime(wakeUpTimer, TIMER_ABSTIME, &when, nullptr) != 0) {
    armedFor = -1;
    return false;
  }
  armedFor = deadline;
  return true;
}

bool takeWakeUp() {
  if (!rang) return false;
  rang = 0;
  armedFor = -1;
  return true;
}

bool takeResize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

bool takeContinue() {
  if (!continued) return false;
  continued = 0;
  return true;
}

bool terminalSignalWaiting() {
  return resized || continued;
}

void writeToTerminal(const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, 100);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal is gone; nothing more can be shown
    }
  }
}
