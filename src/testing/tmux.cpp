/*
 * Controls a tmux server by running the tmux client once for each operation. startTmux fills in
 * the socket name and directory that every later call passes on, so it has to come first. A call
 * returns when its client has ended, which says nothing about how far the program in the pane has
 * got; the wait functions therefore capture the pane again and again until the text fits or time
 * runs out.
 */
#include "testing/tmux.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

struct Result {
  int status = -1;
  std::string output;
};

// Runs tmux on the test's own server, without a shell between, and collects what it prints.
Result runTmux(const Tmux& tmux, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"tmux", "-L", tmux.socket, "-f", tmux.dir + "/tmux.conf"};
  argv.insert(argv.end(), args.begin(), args.end());
  int out[2];
  Result result;
  if (pipe(out) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // The tests may themselves run inside tmux, and the client should not take that outer session
    // into account.
    unsetenv("TMUX");
    // Makes the client treat text as UTF-8 whatever the caller's locale. The call that starts the
    // server also hands this setting on to the pane.
    setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> raw;
    for (std::string& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    execvp("tmux", raw.data());
    _exit(127);
  }
  // The parent has to give up its writing end, or the reads below would never see the end of the
  // output. They come before waitpid because a client facing a full pipe could not finish.
  close(out[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  close(out[0]);
  // The result keeps its -1 when the fork failed or a signal ended the client, so only a normal
  // exit with 0 counts as success.
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  return result;
}

using Clock = std::chrono::steady_clock;

bool pastDeadline(Clock::time_point start, double timeout) {
  return std::chrono::duration<double>(Clock::now() - start).count() > timeout;
}

void pollPause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace

bool tmuxInstalled() {
  return std::system("tmux -V >/dev/null 2>&1") == 0;
}

bool startTmux(Tmux& tmux, const std::string& dir, const std::string& command, int width,
               int height, const TmuxSettings& settings) {
  static int serial = 0;
  // The process id separates test processes running side by side, and the counter separates
  // servers within one process.
  tmux.socket = "klavo-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  tmux.dir = dir;
  // This stream is closed at the end of the statement, so the settings are on disk before the
  // server reads them.
  std::ofstream(dir + "/tmux.conf")
      << "set -g default-terminal " << settings.defaultTerminal << "\n"
      << "set -g default-shell /bin/sh\n"
      << "set -g status off\n"
      << "set -g alternate-screen " << (settings.alternateScreen ? "on" : "off") << "\n";
  // The session is detached and needs no terminal of the caller's. The command is one argument,
  // which tmux gives to the shell set above.
  Result result = runTmux(tmux, {"new-session", "-d", "-s", "klavo", "-x", std::to_string(width),
                                 "-y", std::to_string(height), "-c", dir, command});
  tmux.running = result.status == 0;
  return tmux.running;
}

void stopTmux(Tmux& tmux) {
  if (!tmux.running) return;
  runTmux(tmux, {"kill-server"});
  tmux.running = false;
}

void sendKeys(const Tmux& tmux, const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys", "-t", "klavo"};
  args.insert(args.end(), names.begin(), names.end());
  runTmux(tmux, args);
}

void typeText(const Tmux& tmux, const std::string& text) {
  // With -l tmux does not look for key names, so "Enter" would arrive as five letters.
  runTmux(tmux, {"send-keys", "-t", "klavo", "-l", text});
}

void typeBytes(const Tmux& tmux, const std::string& bytes) {
  std::vector<std::string> args = {"send-keys", "-t", "klavo", "-H"};
  // Each byte becomes two hex digits, 0xe9 giving "e9". Unsigned keeps high bytes from being
  // sign-extended to more digits than the buffer holds.
  for (unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    args.push_back(hex);
  }
  runTmux(tmux, args);
}

void recordOutput(const Tmux& tmux, const std::string& path) {
  // The path is put between single quotes for the shell, so it must not contain one. -o opens a
  // pipe only if the pane has none yet.
  runTmux(tmux, {"pipe-pane", "-o", "-t", "klavo", "cat >> '" + path + "'"});
}

void resizeTmux(const Tmux& tmux, int width, int height) {
  runTmux(tmux, {"resize-window", "-t", "klavo", "-x", std::to_string(width), "-y",
                 std::to_string(height)});
}

std::string capturePane(const Tmux& tmux, bool colours) {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", "klavo"};
  if (colours) args.push_back("-e");
  return runTmux(tmux, args).output;
}

std::string captureHistory(const Tmux& tmux) {
  // The dash after -S means the start of the history and the one after -E the end of the visible
  // rows.
  return runTmux(tmux, {"capture-pane", "-p", "-t", "klavo", "-S", "-", "-E", "-"}).output;
}

bool waitForPane(const Tmux& tmux, const std::string& text, bool colours, double timeout) {
  Clock::time_point start = Clock::now();
  for (;;) {
    // Looks before checking the time, so the pane is captured at least once and again after the
    // last pause.
    if (capturePane(tmux, colours).find(text) != std::string::npos) return true;
    if (pastDeadline(start, timeout)) return false;
    pollPause();
  }
}

bool waitForPaneWithout(const Tmux& tmux, const std::string& text, double timeout) {
  Clock::time_point start = Clock::now();
  for (;;) {
    if (capturePane(tmux).find(text) == std::string::npos) return true;
    if (pastDeadline(start, timeout)) return false;
    pollPause();
  }
}

std::string paneValue(const Tmux& tmux, const std::string& format) {
  // The client ends its answer with a line end; without it callers can compare with a plain "0" or
  // "1".
  std::string value = runTmux(tmux, {"display-message", "-p", "-t", "klavo", format}).output;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}
