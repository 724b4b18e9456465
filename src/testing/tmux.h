// A private tmux server for end-to-end runs of the real program: a detached pane of a chosen
// size and terminal type, keys and bytes typed into it, its text, colours, modes and raw output
// read back, polled with a timeout.
#pragma once

#include <string>
#include <vector>

struct Tmux {
  std::string socket;  // the -L name, private to one test
  std::string dir;     // the pane's working directory, which also holds the server's settings
  bool running = false;
};

// How the pane behaves as a terminal.
struct TmuxSettings {
  std::string defaultTerminal = "screen";  // the pane's TERM
  bool alternateScreen = true;  // off: the terminal announces an alternate screen it never shows
};

bool tmuxInstalled();

// Starts a server of its own running command (a shell command line, run by /bin/sh) in a
// width x height pane in dir.
bool startTmux(Tmux& tmux, const std::string& dir, const std::string& command, int width,
               int height, const TmuxSettings& settings = TmuxSettings());
// Kills the server and everything in it.
void stopTmux(Tmux& tmux);

// Keys by tmux's names: "Enter", "Escape", "Up", "C-c".
void sendKeys(const Tmux& tmux, const std::vector<std::string>& names);
// Types text as it stands.
void typeText(const Tmux& tmux, const std::string& text);
// Types bytes as they stand, whatever encoding they are in, invalid ones included.
void typeBytes(const Tmux& tmux, const std::string& bytes);
void resizeTmux(const Tmux& tmux, int width, int height);

// Appends every byte the program writes to the pane from now on to the file at path.
void recordOutput(const Tmux& tmux, const std::string& path);

// The pane's visible rows; with colours, with the escape sequences of their attributes.
std::string capturePane(const Tmux& tmux, bool colours = false);
// The lines scrolled off the top of the pane, then its visible rows.
std::string captureHistory(const Tmux& tmux);
// Polls the pane until its capture contains text; false when timeout seconds pass first.
bool waitForPane(const Tmux& tmux, const std::string& text, bool colours = false,
                 double timeout = 10);
// Polls the pane until text has gone from it; false when timeout seconds pass first.
bool waitForPaneWithout(const Tmux& tmux, const std::string& text, double timeout = 10);
// A tmux format of the pane, such as "#{pane_pid}".
std::string paneValue(const Tmux& tmux, const std::string& format);
