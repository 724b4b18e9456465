// The terminal seam: presents the screen model and hands up the keys that arrive; what a key
// means, Ctrl-C included, is decided above it. The program links the real terminal
// (terminal/terminal_real.cpp), the tests a scripted one (testing/fake_terminal.cpp).
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

struct Encoding;
struct Screen;

// Keys are texts of Shift-JIS bytes: Escape "\x1b", Ctrl-C "\x03", Enter "\r" (CR or LF),
// Backspace "\x08" (BS or DEL); an application keypad key types what is printed on it.

// Every key that types no character (a cursor, function, editing or Alt key, and any other
// sequence a terminal sends): one key, code 0 then code 1.
inline constexpr std::string_view kSpecialKey{"\0\x01", 2};

// A character without a Shift-JIS form, or a byte that starts no character of the terminal's
// set: one key that matches nothing, as no Shift-JIS text holds the byte 0xFF.
inline constexpr char kForeignKey[] = "\xFF";

// Deadlines are readings of steadyNow() (clock.h), negative ones too. kForever waits for ever; a
// deadline already reached, such as kNoWait, takes only the keys that are there.
inline constexpr double kForever = std::numeric_limits<double>::infinity();
inline constexpr double kNoWait = -std::numeric_limits<double>::infinity();

// Takes over the terminal, which from then on speaks the character set of encoding (the locale's,
// opened once at the start) in converters of its own. False with the reason for the player when
// it cannot: no terminal, a type it cannot use, modes it refuses, no descriptor left.
bool terminalStart(Encoding* encoding, std::string* err);

// The waits below end the program, with the reason and status 1, when the terminal is gone or
// the system refuses it mid-run: none of their callers could go on.

// Presents the changed cells of screen, then waits until keys arrive or the deadline is reached,
// and appends every key that arrived, in order. It may return early with no key: after a new
// size or a stop, and once ready (a descriptor, when not -1) can be read.
void terminalWaitKeys(const Screen& screen, double deadline, std::vector<std::string>* keys,
                      int ready = -1);

// Presents the changed cells of screen, then appends every key typed so far, an escape sequence
// still on its way included once it is whole or its delay over; keys typed after stay.
void terminalFlushKeys(const Screen& screen, std::vector<std::string>* keys);

// Whether the terminal has room for the whole screen; true before the start.
bool terminalFits();

// Whose beep it is: the game's own (a start lamp, "GO !!!!", a bonus grant, the end of a game) or
// a key's (a miss, a refused key).
enum class Beep { kGame, kKey };
// Asks for the bell, which the waits ring, each heard on its own (terminal/bells.h).
void terminalBeep(Beep beep);

// The key of the suspend character of the terminal's modes (usually Ctrl-Z); empty when it has
// none.
const std::string& terminalSuspendKey();
// Gives the terminal back and stops the program, as that key does in the shell; takes it again
// when the program is continued, and the next wait repaints the whole screen.
void terminalSuspend();

// Presents finalScreen when given, then gives the terminal back with the last screen standing
// and the shell's prompt below it; lastLine, when given, goes first at the start of the line below
// the screen. Safe to call more than once, and before terminalStart.
void terminalEnd(const Screen* finalScreen, const char* lastLine = nullptr);
