// Scripted keyboard and clock for tests: the clock moves only when the program waits, so a whole
// game runs in milliseconds. Waiting for keys until a deadline with no key scripted before it
// jumps the clock to the deadline. It obeys the real terminal's rules: keys come up in order,
// several at once when they were typed at once, and a deadline already reached takes only the
// keys that are there.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console/bells.h"
#include "console/keyinput.h"
#include "console/screen.h"

struct FakeKey {
  double at;  // steady seconds at which the key is typed
  std::string text;
  bool bytes = false;  // the terminal's bytes, for the key decoder, rather than a key
};

struct FakeConsole {
  double now = 36000.0;  // the steady clock; 10:00:00 on the wall until a scripted clock step
  double steadyStep = 0;  // how far the steady clock moves at every reading: work takes time
  std::string date = "1996-07-31";
  std::deque<FakeKey> keys;  // in order of arrival
  int beeps = 0;                 // asked for
  std::vector<double> bellTimes;  // steady instants at which bells rang, as the terminal spaces them
  Bells bells;
  KeyInput input;  // the scripted bytes not yet keys
  std::string suspendKey = "\x1a";
  int suspends = 0;
  int presents = 0;
  int waits = 0;  // blocking waits that moved the clock
  bool keepFrames = false;
  std::vector<Screen> frames;  // every screen presented, while keepFrames is set
  bool started = false;
  bool ended = false;
  std::string lastLine;  // what the end wrote below the screen
};

FakeConsole& fakeConsole();
// Fresh fake (and keyboard) at the given clock reading and date.
void resetFakeConsole(double now = 36000.0, std::string date = "1996-07-31");
// Types text at clock time at; each byte is a key unless it is a two-byte special key.
void scriptKey(double at, std::string text);
// Sends bytes at clock time at as a terminal would, for the key decoder: an escape sequence is
// one key, a lone Escape is a key once the escape delay has passed with nothing after it.
void scriptBytes(double at, std::string bytes);
// Types each character of text, one every interval seconds from at on.
void scriptTyping(double at, double interval, const std::string& text);
// Sets the wall clock by seconds at steady time at, as the end of summer time or an NTP step
// would; the steady clock runs on.
void scriptClockStep(double at, double seconds);
