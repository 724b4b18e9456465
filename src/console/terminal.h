// The terminal seam: presents the screen model and reads keys. The program links the ncursesw
// implementation (terminal_real.cpp), the tests a scripted keyboard (testing/fake_console.cpp).
#pragma once

#include <string>

struct Screen;

// Keys are texts of Shift-JIS bytes; a cursor, function or editing key is two characters, the
// first of code 0; Escape is the single character 27; an empty text means no key.

// Takes over the terminal; ends the program with a clear message when it cannot.
void terminalStart();

// Presents the changed cells of screen, then waits for a key until the clock reading reaches
// deadline (seconds since midnight, as clockNow()); a negative deadline waits for ever.
// Returns the key, or an empty text at the deadline.
std::string terminalWaitKey(const Screen& screen, double deadline);

// Presents screen, then waits until deadline. Keys that arrive meanwhile stay unread.
void terminalSleepUntil(const Screen& screen, double deadline);

// Discards every key typed and not yet read.
void terminalFlush();

void terminalBeep();

// Presents finalScreen when given, gives the terminal back and leaves the last screen visible.
// Safe to call more than once, and when terminalStart() never ran.
void terminalEnd(const Screen* finalScreen);
