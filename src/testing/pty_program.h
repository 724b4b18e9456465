// The real program on a pseudo-terminal of the test's own, with nothing between: every byte it
// writes with the moment it arrived, the terminal's modes as the program leaves them, and a
// terminal that can stop taking output, as one does after Ctrl-S or when nobody reads it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct PtyArrival {
  double at;         // steady seconds
  std::size_t end;   // the output's length once it had come
};

struct PtyProgram {
  int master = -1;
  int slave = -1;  // the test's own descriptor of the program's terminal
  pid_t pid = -1;
  std::string output;
  std::vector<PtyArrival> arrivals;
  int status = -1;  // once it has ended: its exit status, or 128 + the signal that ended it
};

// Starts the program in dir on an 80 x 25 terminal with TERM=xterm-256color and a UTF-8
// locale, env (NAME=value) added; standard error goes to dir/stderr. A wrapper command, when
// given, runs the program (`faketime -f '+0 x4'`), found on the path.
bool startPtyProgram(PtyProgram* program, const std::string& dir,
                     const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                     const std::vector<std::string>& wrapper = {});
// Reads what arrives for up to timeout seconds, or until the output holds text (from the
// output's offset from on); true when it does.
bool readPtyUntil(PtyProgram& program, const std::string& text, double timeout,
                  std::size_t from = 0);
void typeIntoPty(const PtyProgram& program, const std::string& bytes);
// Stops or restarts the terminal's output: while stopped, the program's writes find no room.
void stopPtyOutput(const PtyProgram& program, bool stop);
// Waits up to timeout seconds for the program to end, reading what it writes meanwhile; true
// when it has ended (status set).
bool waitForPtyExit(PtyProgram& program, double timeout);
// Kills the program if it still runs, and closes the terminal.
void endPtyProgram(PtyProgram& program);
// The instant at which the output first reached offset end.
double arrivalOf(const PtyProgram& program, std::size_t end);
