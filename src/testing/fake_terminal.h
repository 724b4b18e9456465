// The terminal seam for tests: a scripted keyboard, the bells as the real terminal spaces them,
// and the screens presented. Waiting for keys until a deadline with no key scripted before it
// moves the fake clock to the deadline. It obeys the real terminal's rules: the scripted bytes
// become keys through the real key decoder, as a terminal in a Shift-JIS locale sends them; keys
// come up in order, several at once when they were typed at once, and a deadline already reached
// takes only the keys that are there.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console/screen.h"
#include "terminal/bells.h"
#include "terminal/keyinput.h"
#include "testing/fake_clock.h"
#include "testing/screen_text.h"  // the screens presented are read through rowText

struct FakeKey {
  double at;  // steady seconds at which the bytes arrive
  std::string bytes;
};

struct FakeTerminal {
  std::deque<FakeKey> keys;           // in order of arrival
  int beeps = 0;                      // asked for
  std::vector<double> bellTimes;      // steady instants at which bells rang, as the terminal
                                      // spaces them and drops a key's
  std::vector<double> gameBellTimes;  // those of them that were the game's own
  Bells bells;
  KeyInput input;  // the scripted bytes not yet keys
  std::string suspendKey = "\x1a";
  int suspends = 0;
  int presents = 0;
  bool keepFrames = false;
  std::vector<Screen> frames;  // every screen presented, while keepFrames is set
  // The terminal's size; one too small for the screen shows no frame, as the real one shows its
  // notice instead.
  int rows = kScreenRows;
  int columns = kScreenColumns;
  bool started = true;  // as the program's start leaves it for everything the tests drive
  bool ended = false;
  std::string lastLine;  // what the end wrote below the screen
};

FakeTerminal& fakeTerminal();
// A fresh fake terminal, already taken as the program's start takes it, 80 x 25; the fake clock
// at the given reading and date; a fresh console state, nothing typed ahead.
void resetFakeConsole(double now = 36000.0, std::string date = "1996-07-31");
// Sends bytes at clock time at, as a terminal sends them for the keys typed then: "\r" for Enter,
// "\x1b[A" for cursor up, a Shift-JIS character as its bytes, 0xFF for a character with no
// Shift-JIS form. An escape sequence is one key; a lone Escape is a key once the escape delay has
// passed with nothing after it.
void scriptKey(double at, std::string bytes);
// Types each byte of text, one every interval seconds from at on.
void scriptTyping(double at, double interval, const std::string& text);

// The keyboard's reads as the tests make them: a key already waiting, or an empty text, without
// waiting; and a pause of seconds that leaves the keys typed meanwhile unread.
std::string readKeyNow(Screen& screen);
void pauseFor(Screen& screen, double seconds);
