// A private tmux server for end-to-end runs of the real program: a detached pane of a chosen
// size, keys typed into it, and its text and colours read back, polled with a timeout.
#pragma once

#include <string>
#include <vector>

struct Tmux {
  std::string socket;  // the -L name, private to one test
  std::string dir;     // the pane's working directory, which also holds the server's settings
  bool running = false;
};

bool tmuxInstalled();

// Starts a server of its own running command (a shell command line) in a width x height pane
// in dir, with the alternate screen on as in a usual terminal.
bool startTmux(Tmux& tmux, const std::string& dir, const std::string& command, int width,
               int height);
// Kills the server and everything in it.
void stopTmux(Tmux& tmux);

// Keys by tmux's names: "Enter", "Escape", "Up", "C-c".
void sendKeys(const Tmux& tmux, const std::vector<std::string>& names);
// Types text as it stands.
void typeText(const Tmux& tmux, const std::string& text);
void resizeTmux(const Tmux& tmux, int width, int height);

// The pane's visible rows; with colours, with the escape sequences of their attributes.
std::string capturePane(const Tmux& tmux, bool colours = false);
// Polls the pane until its capture contains text; false when timeout seconds pass first.
bool waitForPane(const Tmux& tmux, const std::string& text, bool colours = false,
                 double timeout = 10);
// Polls the pane until text has gone from it; false when timeout seconds pass first.
bool waitForPaneWithout(const Tmux& tmux, const std::string& text, double timeout = 10);
// A tmux format of the pane, such as "#{pane_pid}".
std::string paneValue(const Tmux& tmux, const std::string& format);
