// The terminal's modes and the signals around them: the raw modes the program runs in, given
// back on every way out, a signal's included, and taken again after a stop. Real terminal only.
#pragma once

#include <cstddef>
#include <string>

// Saves standard input's modes and flags, then sets raw mode and blocking reads. False when
// the modes cannot be read.
bool takeTerminalModes();
// Writes the exit bytes, then gives the saved modes and flags back; once only, also from a
// signal handler.
void giveBackTerminalModes();
// What giving the modes back writes first: the terminal's plain looks, its cursor, a fresh line.
// At most 255 bytes; kept in a buffer of its own, for a signal handler may not allocate.
void setExitBytes(const std::string& bytes);

// Every signal whose default ends the program gives the terminal back first and then ends it
// with the signal's own status; Ctrl-Z gives it back and stops; a write past `ulimit -f` fails
// with EFBIG instead of ending the program.
void catchTerminalSignals();
// Whether the window changed size, or the program came back from a stop (its modes are set
// again then), since the last look; each look takes the news.
bool takeResize();
bool takeContinue();
// Either of the two waits to be taken.
bool terminalSignalWaiting();

// A wake-up at a steady instant (a steadyNow() reading) that ends a blocking read with EINTR,
// so that a wait for a key or a deadline costs the read alone. Armed again only when the
// instant changes; false when the system gives no timer (the caller polls instead).
bool armWakeUp(double deadline);
// Whether the wake-up rang since the last look; the look takes the news.
bool takeWakeUp();

// All of bytes to standard output, waiting where it is non-blocking; async-signal-safe.
void writeToTerminal(const char* bytes, std::size_t size);
