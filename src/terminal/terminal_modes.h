// The terminal's modes and the signals around them: the raw modes the program runs in, given
// back on every way out, a signal's included, and taken again after a stop. Real terminal only.
#pragma once

#include "terminal/wall.h"

#include <signal.h>

#include <cstddef>
#include <string>

// Catches the signals: every one whose default ends the program gives the terminal back first
// and then ends it with the signal's own status; a resize, a stop and a continue are noted for
// the wait and blocked everywhere else, so that none can land between the decision to wait and
// the wait (waitSignalMask); a write past `ulimit -f` fails with EFBIG instead of ending the
// program.
void catchTerminalSignals();
// The signal mask to wait with: the program's own, with the noted signals let through.
const sigset_t* waitSignalMask();

// Saves the terminal's modes and flags, then sets raw mode and non-blocking input and output.
// A program started in the background stops here until it is brought to the foreground, as
// setting modes from there raises SIGTTOU. False with the reason.
bool takeTerminalModes(std::string* err);
// Raw mode again after a stop, from the modes saved at the start. False with the reason.
bool retakeTerminalModes(std::string* err);
// Writes the exit bytes, giving up on a terminal that takes none for a moment, then gives the
// saved modes and flags back; once only, also from a signal handler.
void giveBackTerminalModes();
// What giving the modes back writes first: the terminal's plain looks, its cursor, a fresh line.
// Published whole: a signal arriving meanwhile finds the bytes set before, or these.
void setExitBytes(const std::string& bytes);
// The suspend character of the modes the program found (usually ^Z); 0 when there is none.
char suspendCharacter();

// Whether the window changed size, the program was told to stop (SIGTSTP), or it came back from
// a stop, since the last look; each look takes the news.
bool takeResize();
bool takeStopRequest();
bool takeContinue();

// Gives the terminal back and stops until continued: the whole process group, as the terminal's
// own suspend character would stop it, or the program alone, for a SIGTSTP sent to it. Its modes
// are to be taken again afterwards; the continue that ended the stop is noted by then.
void stopUntilContinued(bool wholeGroup);

// Writes bytes to the terminal's non-blocking output as far as it takes them; async-signal-safe.
// Returns how many were written: all of them unless it would block or failed.
std::size_t writeToTerminal(const char* bytes, std::size_t size);
// The same, waiting while the terminal takes them, and giving up once it has taken nothing for
// patience seconds: a terminal that stops reading cannot hold the program.
bool writeAllToTerminal(const char* bytes, std::size_t size, double patience);
