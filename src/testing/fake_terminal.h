// The terminal seam for tests: a scripted keyboard, the bells as the real terminal spaces them,
// and the screens presented. Waiting for keys until a deadline with no key scripted before it
// moves the fake clock to the deadline. It obeys the real terminal's rules: keys come up in
// order, several at once when they were typed at once, a deadline already reached takes only the
// keys that are there, and an escape sequence goes through the real key decoder.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console/screen.h"
#include "terminal/bells.h"
#include "terminal/keyinput.h"
#include "testing/fake_clock.h"

struct FakeKey {
  double at;  // steady seconds at which the key is typed
  std::string text;
  bool bytes = false;  // the terminal's bytes, for the key decoder, rather than a key
};

struct FakeTerminal {
  std::deque<FakeKey> keys;       // in order of arrival
  int beeps = 0;                  // asked for
  std::vector<double> bellTimes;  // steady instants at which bells rang, as the terminal spaces them
  Bells bells;
  KeyInput input;  // the scripted bytes not yet keys
  std::string suspendKey = "\x1a";
  int suspends = 0;
  int presents = 0;
  bool keepFrames = false;
  std::vector<Screen> frames;  // every screen presented, while keepFrames is set
  bool started = false;
  bool ended = false;
  std::string lastLine;  // what the end wrote below the screen
};

FakeTerminal& fakeTerminal();
// A fresh fake terminal, fake clock at the given reading and date, and keyboard.
void resetFakeConsole(double now = 36000.0, std::string date = "1996-07-31");
// Types text at clock time at; each byte is a key unless it is a two-byte special key.
void scriptKey(double at, std::string text);
// Sends bytes at clock time at as a terminal would, for the key decoder: an escape sequence is
// one key, a lone Escape is a key once the escape delay has passed with nothing after it.
void scriptBytes(double at, std::string bytes);
// Types each character of text, one every interval seconds from at on.
void scriptTyping(double at, double interval, const std::string& text);
