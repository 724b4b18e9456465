// The real program started from a shell in a tmux pane, as a player starts it: the pane's size and
// terminal type, tmux's alternate screen or GNU screen between, the program's environment and what
// the shell did before; afterwards the exit status, standard error and the modes the shell found.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/tmux.h"

struct PaneSetup {
  int width = 80;
  int height = 25;
  TmuxSettings tmux;
  bool gnuScreen = false;     // GNU screen with its default configuration runs the shell
  std::string prefix;         // words before the program: "TERM=vt100", a wrapper command
  std::string before;         // commands the same shell runs first: "ulimit -f 4"
  std::string workDir = ".";  // the program's directory, under the test's own or absolute
  std::string program;        // the program to run; empty: the one built
  bool recordOutput = false;  // every byte written to the terminal goes to output.raw as well
};

PaneSetup paneOfSize(int width, int height);

class ProgramPaneTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the program with args (shell words); afterwards the shell records the exit status and
  // the terminal's modes, and shows a prompt, "PROMPT$ ", as an interactive shell would.
  void start(const std::string& args, const PaneSetup& setup = PaneSetup());
  // Starts a game for the player named in args and waits for the start signal's "GO !!!!".
  void startGame(const std::string& args, const PaneSetup& setup = PaneSetup());
  // Starts a game and waits until the typing has begun: keys typed before are flushed.
  void startTyping(const std::string& args, const PaneSetup& setup = PaneSetup());
  // Waits for the start signal's "GO !!!!" and its going: the typing has begun.
  void waitForTyping();
  // At the name prompt: types name and Enter, and waits for "OK? (Y/N)".
  void enterName(const std::string& name);
  // Escape, then the answer to "Try again? (Y/N)"; the ranking follows.
  void endGameAndDecline();

  // The exit status, once the program has ended and the shell shows its prompt; -1 if it never
  // does.
  int exitStatus();
  // Waits until the shell has recorded the program's exit status, a minute at most; returns the
  // seconds from since until then.
  double secondsUntilEnd(std::chrono::steady_clock::time_point since);
  // What the shell found after the end: cooked mode with echo; in tmux itself also the normal
  // screen, normal cursor keys and a visible cursor.
  void expectTerminalRestored();
  // The program's process id, 0 while none runs in the test's directory.
  int programPid();

  // A file of the test's directory, by its name there.
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string fileText(const std::string& name) const;
  void writeFile(const std::string& name, const std::string& bytes) const;
  // Everything the program wrote to the terminal so far, with setup.recordOutput.
  std::string output() const { return fileText("output.raw"); }

  std::string dir_;
  Tmux tmux_;
  std::vector<Tmux> earlier_;  // the servers of the panes a later start took the place of
  PaneSetup setup_;
};

// Whether a command of that name is on the path.
bool commandInstalled(const std::string& name);

// Compiles the system's locale source input with charmap into dir/name, for LOCPATH=dir; false
// with the reason when this machine has no localedef or no such source.
bool compileLocale(const std::string& dir, const std::string& input, const std::string& charmap,
                   const std::string& name, std::string* why);

// Compiles the terminfo description source into dir/terminfo, for TERMINFO=dir/terminfo; false
// with the reason when this machine has no tic or tic refuses it.
bool compileTerminfo(const std::string& dir, const std::string& source, std::string* why);

// The characters the program wrote, in the order written: the output without its control
// sequences and control characters. None of the encodings of the tests uses a control byte in
// a character.
std::string printedText(const std::string& output);

// Quotes text as one shell word.
std::string shellWord(const std::string& text);

// The lines of a capture, without their line ends.
std::vector<std::string> captureLines(const std::string& capture);
// The first line of a capture that contains text, or an empty text.
std::string lineWith(const std::string& capture, const std::string& text);
// Index (from 0) of the first line from line from on that contains text, or -1.
int rowOf(const std::string& capture, const std::string& text, int from = 0);
// How many lines of a capture contain text.
int linesWith(const std::string& capture, const std::string& text);

// A registry record of 38 bytes with games played, total hits (ten a game) and a last score of 42.
std::string playerBytes(const std::string& name, int games);
