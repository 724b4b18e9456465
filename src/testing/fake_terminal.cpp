#include "testing/fake_terminal.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/console_state.h"
#include "console/encoding.h"
#include "console/keyboard.h"
#include "console/terminal.h"

namespace {
FakeTerminal fake;

// The decoder reads the scripted bytes in Shift-JIS, as in a terminal of a Shift-JIS locale: a
// Shift-JIS text arrives as the same bytes, and 0xFF, which starts no character, as the foreign
// key. Opened once for the whole process, and kept by every fresh fake terminal.
void readShiftJis(KeyDecoder* decoder) {
  if (decoder->encoding.toUnicode != kNoConverter) return;
  std::string err;
  if (!openEncoding("SHIFT_JIS", &decoder->encoding, &err)) {
    std::fprintf(stderr, "fake console: %s\n", err.c_str());
    std::exit(3);
  }
}

double now() {
  return fakeClock().now;
}

// The bells rang as the real terminal rings them while the clock moves on: each once it is due.
void ringBellsUntil(double t) {
  while (nextBellAt(fake.bells) <= t) {
    double at = std::max(nextBellAt(fake.bells), now());
    ringBell(&fake.bells, at);
    fake.bellTimes.push_back(at);
    if (!fake.bells.lastWasKey) fake.gameBellTimes.push_back(at);
  }
}

void moveClockTo(double t) {
  if (t <= now()) return;
  ringBellsUntil(t);
  moveFakeClockTo(t);
}

bool fits() {
  return screenFitsIn(fake.rows, fake.columns);
}

void present(const Screen& screen) {
  ++fake.presents;
  if (fake.keepFrames && fits()) fake.frames.push_back(screen);
  ringBellsUntil(now());
}

// Whatever was typed by now, into the decoder's input as it arrived: what waited before it and
// became a key by then, such as a lone Escape, goes first.
void deliverArrived(std::vector<std::string>* keys) {
  while (!fake.keys.empty() && fake.keys.front().at <= now()) {
    const FakeKey& key = fake.keys.front();
    popKeys(&fake.input, key.at, keys);
    addInput(&fake.input, key.bytes.data(), key.bytes.size(), key.at);
    fake.keys.pop_front();
  }
}

void deliverKeys(std::vector<std::string>* keys) {
  deliverArrived(keys);
  popKeys(&fake.input, now(), keys);
}

// When something next arrives or becomes a key.
double nextEvent() {
  double next = fake.keys.empty() ? kForever : fake.keys.front().at;
  double unfinished = unfinishedUntil(fake.input);
  if (unfinished < next) next = unfinished;
  return std::max(next, now());
}

}  // namespace

FakeTerminal& fakeTerminal() {
  return fake;
}

void resetFakeConsole(double now, std::string date) {
  KeyDecoder decoder = std::move(fake.input.decoder);
  fake = FakeTerminal();
  fake.input.decoder = std::move(decoder);
  readShiftJis(&fake.input.decoder);
  resetFakeClock(now, std::move(date));
  consoleState = ConsoleState();
}

void scriptKey(double at, std::string bytes) {
  fake.keys.push_back({at, std::move(bytes)});
}

void scriptTyping(double at, double interval, const std::string& text) {
  for (char c : text) {
    scriptKey(at, std::string(1, c));
    at += interval;
  }
}

std::string readKeyNow(Screen& screen) {
  return readKeyUntil(screen, kNoWait);
}

void pauseFor(Screen& screen, double seconds) {
  pauseShowing(screen, seconds, std::string());
}

bool terminalStart(Encoding*, std::string*) {
  fake.started = true;
  return true;
}

void terminalWaitKeys(const Screen& screen, double deadline, std::vector<std::string>* keys,
                      int ready) {
  present(screen);
  double limit = deadline;
  std::size_t before = keys->size();
  for (;;) {
    deliverKeys(keys);
    if (keys->size() > before || now() >= limit) return;
    // A descriptor of the real system is as ready as it is now: the fake clock does not wait.
    pollfd watched{ready, POLLIN, 0};
    if (ready >= 0 && poll(&watched, 1, 0) > 0) return;
    double next = std::min(nextEvent(), limit);
    if (next == kForever) {
      // A wait for ever with nothing left to type would hang the test: say so and stop.
      std::fprintf(stderr, "fake console: the script ran out of keys\n");
      std::exit(3);
    }
    moveClockTo(next);
  }
}

void terminalFlushKeys(const Screen& screen, std::vector<std::string>* keys) {
  present(screen);
  deliverKeys(keys);
  while (!fake.input.bytes.empty() && !popKey(&fake.input, now(), keys)) {
    moveClockTo(nextEvent());
    deliverArrived(keys);
  }
}

bool terminalFits() {
  return !fake.started || fits();
}

void terminalBeep(Beep beep) {
  if (!fake.started || fake.ended) return;  // as the real terminal, which has none to ring then
  ++fake.beeps;
  addBell(&fake.bells, beep, now());
}

const std::string& terminalSuspendKey() {
  return fake.suspendKey;
}

void terminalSuspend() {
  ++fake.suspends;
}

void terminalEnd(const Screen* finalScreen, const char* lastLine) {
  if (!fake.started || fake.ended) return;
  fake.ended = true;
  if (finalScreen != nullptr && fake.keepFrames && fits()) fake.frames.push_back(*finalScreen);
  if (lastLine != nullptr) fake.lastLine = lastLine;
}
