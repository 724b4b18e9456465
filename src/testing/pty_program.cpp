/*
 * Runs the program on a pseudo-terminal whose two ends the test keeps open. startPtyProgram forks
 * and executes it; from then on output and arrivals grow only while readPtyUntil or waitForPtyExit
 * is running, since both read through readFor. An arrival time is therefore the moment the test
 * read the bytes. endPtyProgram must come last, to reap the process and close both descriptors.
 */
#include "testing/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// The monotonic clock does not jump when the system time is set, so deadlines and arrival times
// stay comparable.
double steadySeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// With WNOHANG, waitpid returns 0 while the program runs, which counts as not ended. Clearing pid
// prevents a later kill or wait on a number the system may have given to another process. A
// program killed by SIGKILL gets status 137, 128 + 9.
bool reap(PtyProgram& program, int options) {
  int status = 0;
  if (waitpid(program.pid, &status, options) != program.pid) return false;
  program.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  program.pid = -1;
  return true;
}

// Reads what has come within timeout seconds.
void readFor(PtyProgram& program, double timeout) {
  pollfd in{program.master, POLLIN, 0};
  if (poll(&in, 1, static_cast<int>(timeout * 1000)) <= 0) return;
  char bytes[65536];
  ssize_t count = read(program.master, bytes, sizeof bytes);
  if (count <= 0) return;
  program.output.append(bytes, static_cast<std::size_t>(count));
  // Records the total length, not the piece's: reads of 100 and 40 bytes give ends 100 and 140.
  program.arrivals.push_back({steadySeconds(), program.output.size()});
}

}  // namespace

bool startPtyProgram(PtyProgram* program, const std::string& dir,
                     const std::vector<std::string>& args, const std::vector<std::string>& env,
                     const std::vector<std::string>& wrapper) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&program->master, &program->slave, nullptr, nullptr, &size) != 0) return false;
  std::vector<std::string> environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  environment.insert(environment.end(), env.begin(), env.end());
  // The test's own settings win over the same names in its environment.
  auto set = [&](const std::string& entry) {
    // Compares names including the equals sign, so TERM= does not hide TERMINFO=.
    for (const std::string& own : environment)
      if (entry.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0) return true;
    // Inherited LC_ variables are dropped because they would override LANG; those passed in env
    // are already in the list and stay.
    return entry.rfind("LC_", 0) == 0;
  };
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (!set(*variable)) environment.push_back(*variable);
  std::string errors = dir + "/stderr";
  program->pid = fork();
  if (program->pid < 0) return false;
  if (program->pid == 0) {
    // Only a session leader can take a controlling terminal, so setsid has to come before
    // TIOCSCTTY.
    setsid();
    ioctl(program->slave, TIOCSCTTY, 0);
    dup2(program->slave, STDIN_FILENO);
    dup2(program->slave, STDOUT_FILENO);
    int error = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(error, STDERR_FILENO);
    close(program->master);
    if (chdir(dir.c_str()) != 0) _exit(125);
    std::vector<std::string> words = wrapper;
    words.push_back(KLAVO_BINARY);
    words.insert(words.end(), args.begin(), args.end());
    // The pointers refer into words and environment, so neither may change from here to the exec.
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execvpe(argv[0], argv.data(), envp.data());
    // _exit skips the exit handlers and stream buffers copied from the test process.
    _exit(127);
  }
  return true;
}

// Searches the collected output each time, so a text split over two reads is still found. The
// search comes before the deadline check: a timeout of 0 still examines what was already read.
bool readPtyUntil(PtyProgram& program, const std::string& text, double timeout,
                  std::size_t from) {
  double deadline = steadySeconds() + timeout;
  for (;;) {
    if (program.output.find(text, from) != std::string::npos) return true;
    double left = deadline - steadySeconds();
    if (left <= 0) return false;
    readFor(program, left < 0.05 ? left : 0.05);
  }
}

void typeIntoPty(const PtyProgram& program, const std::string& bytes) {
  ssize_t written = write(program.master, bytes.data(), bytes.size());
  (void)written;
}

void stopPtyOutput(const PtyProgram& program, bool stop) {
  tcflow(program.slave, stop ? TCOOFF : TCOON);
}

// Reads between the checks, because a program blocked on a full terminal buffer would never end.
// The last output may still be unread when this returns true. A program that was never started has
// status -1 and gives false.
bool waitForPtyExit(PtyProgram& program, double timeout) {
  double deadline = steadySeconds() + timeout;
  while (program.pid > 0) {
    if (reap(program, WNOHANG)) return true;
    double left = deadline - steadySeconds();
    if (left <= 0) return false;
    readFor(program, left < 0.01 ? left : 0.01);
  }
  return program.status >= 0;
}

void endPtyProgram(PtyProgram& program) {
  // The check matters: kill with -1 would signal every process the test may reach.
  if (program.pid > 0) {
    kill(program.pid, SIGKILL);
    reap(program, 0);
  }
  if (program.master >= 0) close(program.master);
  if (program.slave >= 0) close(program.slave);
  program.master = program.slave = -1;
}

// Ends only grow, so the first match is the earliest. With ends 100 and 140, offset 120 gives the
// second time; an offset not yet reached gives -1.
double arrivalOf(const PtyProgram& program, std::size_t end) {
  for (const PtyArrival& arrival : program.arrivals)
    if (arrival.end >= end) return arrival.at;
  return -1;
}
