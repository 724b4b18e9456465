// The terminal seam: presents the screen model and hands up the keys that arrive. The program
// links the real terminal driver (terminal/terminal_real.cpp), the tests a scripted keyboard
// (testing/fake_terminal.cpp). What a key means, Ctrl-C included, is decided above the seam.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

struct Encoding;
struct Screen;

// Keys are texts of Shift-JIS bytes; Escape is the single character 27, Ctrl-C the single
// character 3. Enter is "\r" whether the terminal sends CR or LF, Backspace "\x08" whether it
// sends BS or DEL; an application keypad key types the digit or sign printed on it.

// Every key that types no character is this one key, two characters, the first of code 0: a
// cursor, function, editing or Alt key, and whatever else a terminal sends as a sequence (a mouse
// or focus report, a paste marker, a sequence cut short). Its callers treat them all alike: the
// game counts it as a space, line input drops it, the questions read it as no.
inline constexpr std::string_view kSpecialKey{"\0\x01", 2};

// A character typed that has no Shift-JIS form (é, €, emoji), or a byte that starts no
// character of the terminal's encoding: one key of its own that matches nothing. Line input
// beeps and refuses it. No Shift-JIS text holds the byte 0xFF.
inline constexpr char kForeignKey[] = "\xFF";

// Deadlines are readings of steadyNow() (clock.h), which may be any number, a negative one too
// (a clock faked before 1970 runs so). kForever waits for ever; one already reached, such as
// kNoWait, takes only the keys that are there.
inline constexpr double kForever = std::numeric_limits<double>::infinity();
inline constexpr double kNoWait = -std::numeric_limits<double>::infinity();

// Takes over the terminal, which from then on speaks the character set of encoding (the locale's,
// opened once at the start) in converters of its own. False with the reason for the player when
// it cannot: no terminal, a type it cannot use, modes it refuses, no descriptor left.
bool terminalStart(Encoding* encoding, std::string* err);

// Presents the changed cells of screen, then waits until keys arrive or the deadline is reached,
// and appends every key that arrived, in order. It may also return early with no key, after the
// terminal changed size, and once ready (a descriptor, when not -1) can be read. A terminal too
// small for the screen shows why instead of the screen; keys typed then are handed up as always,
// and the clock runs on.
void terminalWaitKeys(const Screen& screen, double deadline, std::vector<std::string>* keys,
                      int ready = -1);

// Presents the changed cells of screen, then appends every key typed so far: those the terminal
// holds, and an escape sequence still on its way, once it is whole or its delay is over. Keys
// typed after stay for the next call.
void terminalFlushKeys(const Screen& screen, std::vector<std::string>* keys);

// Whether the terminal has room for the whole screen.
bool terminalFits();

// Whose beep it is: the game's own (a start lamp, "GO !!!!", a grant of bonus time, the end of a
// game) or a key's (a miss, a refused key).
enum class Beep { kGame, kKey };
// Rings the bell, spaced from the bells before it so that each is heard; the waits ring it. The
// game's beeps are all rung, and key bells still waiting give way to them; a key's bell is
// dropped while three of them wait or ring.
void terminalBeep(Beep beep);

// The key that suspends a program in this terminal (its modes' suspend character, usually
// Ctrl-Z), or an empty text when it has none.
const std::string& terminalSuspendKey();
// Gives the terminal back and stops the program, as that key does in the shell; takes it again
// when the program is continued (`fg`), and the next wait repaints the whole screen.
void terminalSuspend();

// Presents finalScreen when given, gives the terminal back and leaves the last screen standing
// where it was drawn, the shell's prompt below it; lastLine, when given, goes at the start of
// the line below the screen first. Safe to call more than once, and when terminalStart() never ran.
void terminalEnd(const Screen* finalScreen, const char* lastLine = nullptr);
