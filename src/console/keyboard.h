// Keys and waits as the program uses them, over the terminal and clock seams: the keys typed
// ahead, Ctrl-C, which ends the program from any of them, typed ahead or not, flushed or not, and
// the suspend key (Ctrl-Z), which pauses it to the shell from any of them alike.
#pragma once

#include <string>

struct Screen;

// The terminal runs in raw mode, so Ctrl-C arrives as an ordinary key.
inline constexpr char kCtrlC[] = "\x03";

// A key if one arrives before deadline (a steadyNow() reading), else an empty text.
std::string readKeyUntil(Screen& screen, double deadline);
// Waits as long as it takes; without echo.
std::string waitForKey(Screen& screen);
// Returns when the time text next changes; keys typed meanwhile stay unread.
void waitNextSecond(Screen& screen);
// Presents screen and waits seconds, keys typed meanwhile unread, with notice (what the program
// waits for outside itself: a lock, a file) on the line below the cursor in colour 7. screen
// itself stays as it is; an empty notice shows nothing.
void pauseShowing(Screen& screen, double seconds, const std::string& notice);
// The same, ending early, true, once ready (a descriptor; -1 for none) can be read.
bool pauseShowingUntil(Screen& screen, double seconds, const std::string& notice, int ready);
// Discards every key typed and not yet read, an escape sequence on its way included.
void flushKeys(Screen& screen);
// Presents screen and returns once the terminal has room for it; keys typed meanwhile stay
// unread, and a Ctrl-C ends the program before anything else is done.
void waitForRoom(Screen& screen);
// Presents screen and takes the keys typed so far without waiting, keeping them for the reads to
// come; true when a Ctrl-C is among them. Long work asks this every so often and answers a
// Ctrl-C with breakProgram, once what it leaves behind is in order.
bool breakTyped(Screen& screen);

// Ctrl-C: the terminal restored, "*Break*" on the line below the screen, exit status 130.
[[noreturn]] void breakProgram(Screen& screen);
