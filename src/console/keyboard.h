// Keys and waits as the program uses them, over the terminal and clock seams: Ctrl-C ends the
// program from any of them with "*Break*" and the terminal restored.
#pragma once

#include <string>

struct Screen;

// The terminal runs in raw mode, so Ctrl-C arrives as an ordinary key.
inline constexpr char kCtrlC[] = "\x03";

// A key if one arrives before deadline (clock seconds), else an empty text.
std::string readKeyUntil(Screen& screen, double deadline);
// A key already waiting, or an empty text; never blocks.
std::string readKeyNow(Screen& screen);
// Waits as long as it takes; without echo.
std::string waitForKey(Screen& screen);
// Returns when the time text next changes; keys typed meanwhile stay unread.
void waitNextSecond(Screen& screen);
// Presents the screen and waits up to seconds; keys typed meanwhile stay unread, but Ctrl-C ends
// the program.
void pauseFor(Screen& screen, double seconds);

// Ctrl-C: "*Break*" on a line of its own, the terminal restored, exit status 130.
[[noreturn]] void breakProgram(Screen& screen);
