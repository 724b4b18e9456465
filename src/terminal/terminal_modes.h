// The terminal's modes and the signals around them: the raw modes the program runs in, given
// back on every way out, a signal's included, and taken again after a stop. Real terminal only.
#pragma once

#include "terminal/wall.h"

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <string>

// What a signal handler writes on the way out, in a buffer it alone may read while it is current.
struct ExitBytes {
  char* bytes = nullptr;  // never freed: a handler may read it until the program is gone
  std::size_t capacity = 0;
  std::size_t length = 0;
};

// The modes the program found and the news its signal handlers leave: the state of the terminal's
// modes, one for the program, which the handlers reach through catchTerminalSignals.
struct TerminalModes {
  termios saved{};           // the modes the program found
  int savedInputFlags = -1;  // the file status flags of standard input and output then
  int savedOutputFlags = -1;
  volatile sig_atomic_t raw = 0;  // ours are set: the found ones are to be given back
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t stopRequested = 0;
  volatile sig_atomic_t continued = 0;
  sigset_t waitMask{};     // the program's mask with the noted signals let through: for the wait
  ExitBytes exitBytes[2];  // one being filled, the other a handler's
  volatile sig_atomic_t exitSlot = 0;
};

// Catches the signals for modes: an ending one gives the terminal back and ends the program with
// its own status; a resize, a stop and a continue are noted, and blocked but in the wait
// (modes->waitMask). False with the reason when the system refuses one.
bool catchTerminalSignals(TerminalModes* modes, std::string* err);

// Saves the terminal's modes and flags, then sets raw mode and non-blocking input and output,
// after waiting in the background for the foreground. False with the reason, nothing changed.
bool enterRawModes(TerminalModes* modes, std::string* err);
// Raw mode again after a stop, from the modes saved at the start. False with the reason.
bool reenterRawModes(TerminalModes* modes, std::string* err);
// Writes the exit bytes, giving up on a terminal that takes none for a moment, then gives the
// saved modes and flags back; once only, also from a signal handler.
void restoreTerminalModes(TerminalModes* modes);
// What restoring the modes writes first: the terminal's plain looks, its cursor, a fresh line.
// Published whole: a signal arriving meanwhile finds the bytes set before, or these.
void setExitBytes(TerminalModes* modes, const std::string& bytes);
// The suspend character of the modes the program found (usually ^Z); 0 when there is none.
char suspendCharacter(const TerminalModes& modes);

// Whether the window changed size, the program was told to stop (SIGTSTP), or it came back from
// a stop, since the last look; each look clears what it reports.
bool consumeResize(TerminalModes* modes);
bool consumeStopRequest(TerminalModes* modes);
bool consumeContinue(TerminalModes* modes);

// Gives the terminal back and stops until continued: the whole process group, or the program
// alone. The continue that ends the stop is consumed with it; raw mode is to be entered again.
// False with the reason when the system refuses a step.
bool stopUntilContinued(TerminalModes* modes, bool wholeGroup, std::string* err);

// Writes bytes to the terminal's non-blocking output as far as it takes them; async-signal-safe.
// Returns how many were written: all of them unless it would block or failed.
std::size_t writeToTerminal(const char* bytes, std::size_t size);
// The same, waiting while the terminal takes them, and giving up once it has taken nothing for
// patience seconds: a terminal that stops reading cannot hold the program.
bool writeAllToTerminal(const char* bytes, std::size_t size, double patience);
