// Scripted keyboard and clock for tests: the clock moves only when the program waits, so a whole
// game runs in milliseconds. Waiting for a key until a deadline with no key scripted before it
// jumps the clock to the deadline.
#pragma once

#include <deque>
#include <string>

struct Screen;

struct FakeKey {
  double at;  // clock seconds at which the key is typed
  std::string text;
};

struct FakeConsole {
  double now = 36000.0;  // 10:00:00
  std::string date = "1996-07-31";
  std::deque<FakeKey> keys;  // in order of arrival
  int beeps = 0;
  int presents = 0;
  int waits = 0;  // blocking waits, keys or sleeps
  int flushes = 0;
  bool started = false;
  bool ended = false;
};

FakeConsole& fakeConsole();
// Fresh fake at the given clock reading and date.
void resetFakeConsole(double now = 36000.0, std::string date = "1996-07-31");
// Types text at clock time at; each byte is a key unless it is a two-byte special key.
void scriptKey(double at, std::string text);
// Types each character of text, one every interval seconds from at on.
void scriptTyping(double at, double interval, const std::string& text);
